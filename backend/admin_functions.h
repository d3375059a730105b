#pragma once
// The console's "admin_ads" (house ads with their icons, site settings) and
// "admin_templates" (ready-made templates) functions, over the same writes as
// the command line (admincontent). Every action needs an operator.
class Dispatcher;
class MediaStore;

void registerAdminFunctions(Dispatcher& dispatcher, MediaStore& media);
