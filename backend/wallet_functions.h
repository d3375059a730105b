#pragma once
// The "wallet" function: balances, transactions, statistics, the pending
// purchase request, the contact record, balance-request tokens and direct
// purchase requests.
#include "json_out.h"

class Dispatcher;
class Store;

void registerWalletFunctions(Dispatcher& dispatcher);

// The operators' contact record with its 16 keys, or null when it is missing.
Json contactSettings(Store& store);
