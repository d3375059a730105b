#pragma once
// The "developer_wallet" function of the operators' console: accounts and
// their details, console rights, balance requests, credits and debits,
// account deletion, password reset, the contact record, member permissions
// and the redeeming of request codes. Rights are checked by the guard.
class Dispatcher;
class MediaStore;

void registerDeveloperFunctions(Dispatcher& dispatcher, MediaStore& media);
