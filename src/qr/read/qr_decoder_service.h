#pragma once

// What the reader can do on this platform.
class QRDecoderService {
public:
    // There is no camera scanning on this desktop; screens that offer it hide it.
    static bool supportsCameraScanner() { return false; }
};
