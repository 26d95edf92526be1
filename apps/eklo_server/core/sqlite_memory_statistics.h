#pragma once
// SQLite counts every allocation under one process-wide mutex while its memory statistics are on,
// which makes threads with connections of their own queue on each other. The server reads none of
// those statistics.
namespace eklo::server {

// Turns SQLite's memory statistics off, once per process. It only takes effect before SQLite's
// first connection of the process (a later call changes nothing), so the stores call it before
// they open theirs.
void turn_off_sqlite_memory_statistics();

} // namespace eklo::server
