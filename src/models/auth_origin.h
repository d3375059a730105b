#pragma once

// Where an owner sign-in comes from. The organisation section's own sign-in is
// refused on this device while the section is switched off; the operators'
// entry asks the backend, which lets developer accounts in and refuses the
// others with "pro_closed".
enum class AuthOrigin {
    ownerDialog,
    devEntry,
};
