#pragma once
// The "account_auth" function: sign-in, registration, device sign-in,
// password recovery with one-time codes, account settings and the slot.
class Dispatcher;

void registerAccountAuth(Dispatcher& dispatcher);
