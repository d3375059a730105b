#pragma once
// Admin mode: apply pending migrations, perform one change in one transaction,
// print the result and exit (0 on success, 1 with a one-line error).
#include <QTextStream>

#include "server_options.h"

int runAdminCommand(const ServerOptions& options, QTextStream& out, QTextStream& err);
