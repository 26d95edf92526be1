#pragma once
// The eklo_server command line: "serve" runs the server; the other commands set up accounts in the
// account database (users, book rights, subscriptions, products, set-up and reset tokens).
#include <QStringList>
#include <QTextStream>

namespace eklo::server {

// arguments[0] is the program name. Returns the exit status; messages go to out and err, a
// password given with --password-stdin is read from in.
int run_command_line(const QStringList &arguments, QTextStream &out, QTextStream &err, QTextStream &in);

} // namespace eklo::server
