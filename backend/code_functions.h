#pragma once
// The "image_codes" and "scan_code" functions.
class Dispatcher;
class MediaStore;

void registerCodeFunctions(Dispatcher& dispatcher, MediaStore& media);
