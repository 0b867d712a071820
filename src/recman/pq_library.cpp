/*
 * Loads the client library at run time and fills a PqLibrary table of function pointers, one dlsym
 * lookup per function. The first symbol not found stops the lookups, closes the handle and yields
 * nothing. SystemPqLibrary opens the installed library once, on its first call, and every later
 * call gets back the same table or the same nullptr.
 */
#include "recman/pq_library.h"

#include <dlfcn.h>

namespace recman {
namespace {

// Stores dlsym's result, cast to the pointer type Fn, and reports whether the symbol was found; a
// missing symbol leaves a null pointer.
template <typename Fn>
bool Take(void* handle, const char* name, Fn* fn) {
  *fn = reinterpret_cast<Fn>(dlsym(handle, name));
  return *fn != nullptr;
}

}  // namespace

std::optional<PqLibrary> OpenPqLibrary(const char* file) {
  // Never closed: results and connections may outlive any one owner, and a process that used
  // the server once is likely to use it again.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  // Value-initialized, so every pointer starts null.
  PqLibrary lib{};
  // The && chain stops at the first missing symbol, so the later pointers stay null; the whole
  // table is dropped in that case.
  const bool complete =
      Take(handle, "PQconnectdbParams", &lib.connectdbParams) &&
      Take(handle, "PQstatus", &lib.status) && Take(handle, "PQfinish", &lib.finish) &&
      Take(handle, "PQexec", &lib.exec) && Take(handle, "PQprepare", &lib.prepare) &&
      Take(handle, "PQexecPrepared", &lib.execPrepared) &&
      Take(handle, "PQresultStatus", &lib.resultStatus) &&
      Take(handle, "PQresultErrorField", &lib.resultErrorField) &&
      Take(handle, "PQclear", &lib.clear) && Take(handle, "PQntuples", &lib.ntuples) &&
      Take(handle, "PQgetvalue", &lib.getvalue) && Take(handle, "PQgetlength", &lib.getlength) &&
      Take(handle, "PQcmdStatus", &lib.cmdStatus) && Take(handle, "PQcmdTuples", &lib.cmdTuples) &&
      Take(handle, "PQsendQuery", &lib.sendQuery) &&
      Take(handle, "PQsendQueryParams", &lib.sendQueryParams) &&
      Take(handle, "PQsendPrepare", &lib.sendPrepare) &&
      Take(handle, "PQsendQueryPrepared", &lib.sendQueryPrepared) &&
      Take(handle, "PQgetResult", &lib.getResult) &&
      Take(handle, "PQconsumeInput", &lib.consumeInput) && Take(handle, "PQisBusy", &lib.isBusy) &&
      Take(handle, "PQsocket", &lib.socket) && Take(handle, "PQflush", &lib.flush) &&
      Take(handle, "PQgetCancel", &lib.getCancel) && Take(handle, "PQcancel", &lib.cancel) &&
      Take(handle, "PQfreeCancel", &lib.freeCancel) &&
      Take(handle, "PQenterPipelineMode", &lib.enterPipelineMode) &&
      Take(handle, "PQexitPipelineMode", &lib.exitPipelineMode) &&
      Take(handle, "PQpipelineSync", &lib.pipelineSync) &&
      Take(handle, "PQsendFlushRequest", &lib.sendFlushRequest);
  // An incomplete library is closed because no table will refer to it.
  if (!complete) {
    dlclose(handle);
    return std::nullopt;
  }
  return lib;
}

const PqLibrary* SystemPqLibrary() {
  // A function-local static is initialized once, even with concurrent callers, so a library that
  // failed to load is not retried in this process.
  static const std::optional<PqLibrary> lib = OpenPqLibrary(ZC_LIBPQ_FILE);
  // Points into the static, so the table stays valid for the life of the process.
  return lib ? &*lib : nullptr;
}

}  // namespace recman
