// The server backend: every record file of an installation lives in one PostgreSQL database,
// reached through the client library (pq_library.h), so stations on several machines share them.
// Each engine holds one connection (its station); locks are session-level advisory locks, so they
// vanish with the process or the connection, and a transaction the connection leaves open is rolled
// back by the server. Nothing waits on the server beyond the connection's timeouts and each
// statement's bound, and a stop request (stop.h) cancels a statement in flight. A file whose
// tables are not the plain tables below (a view, a trigger, a rule...) is not a record file.
//
// Tables: recman_files(id, name = the file's name (backend.h: DatabaseName), record_length,
// page_size, key_count, layout = the Create buffer as validated); per file rm<id>_records
// (position integer identity primary key, data bytea) and rm<id>_k<n>(image bytea, position
// integer), primary key (image, position) for keys with duplicates, (image) for unique keys:
// bytea compares bytewise, so the order is the one of the embedded files; rm<id>_counts(key, n)
// keeps the number of records (key -1) and of distinct images of each key for Stat.
// Advisory locks (two-int form): (id, 0) the open lock, (id, position) a record, (id, -1) the
// file's write lock, taken inside the transaction of a write.
#pragma once

#include <memory>
#include <string>

#include "recman/backend.h"
#include "recman/pq_library.h"

namespace recman {

// `library` is the process's client library (SystemPqLibrary()), nullptr when it could not be
// loaded: every call that needs the server then answers as for one that cannot be reached.
std::unique_ptr<Backend> MakePgBackend(const std::string& conninfo, const std::string& root,
                                       const PqLibrary* library = SystemPqLibrary());

}  // namespace recman
