// The server's client library, opened at run time: only installations whose files live on a
// server pay for loading it and the many libraries it brings, so a station on embedded files
// starts without them. The library is looked up by its ABI name, and stays loaded for the life
// of the process once opened.
#pragma once

#include <libpq-fe.h>

#include <optional>

namespace recman {

// The client functions the server backend calls, taken from one opened library.
struct PqLibrary {
  decltype(&::PQconnectdbParams) connectdbParams;
  decltype(&::PQstatus) status;
  decltype(&::PQfinish) finish;
  decltype(&::PQexec) exec;
  decltype(&::PQprepare) prepare;
  decltype(&::PQexecPrepared) execPrepared;
  decltype(&::PQresultStatus) resultStatus;
  decltype(&::PQresultErrorField) resultErrorField;
  decltype(&::PQclear) clear;
  decltype(&::PQntuples) ntuples;
  decltype(&::PQgetvalue) getvalue;
  decltype(&::PQgetlength) getlength;
  decltype(&::PQcmdStatus) cmdStatus;
  decltype(&::PQcmdTuples) cmdTuples;
  // Sending without waiting, and waiting for the answer in our own loop, so that a stop
  // request or a cancel can come between.
  decltype(&::PQsendQuery) sendQuery;
  decltype(&::PQsendQueryParams) sendQueryParams;
  decltype(&::PQsendPrepare) sendPrepare;
  decltype(&::PQsendQueryPrepared) sendQueryPrepared;
  decltype(&::PQgetResult) getResult;
  decltype(&::PQconsumeInput) consumeInput;
  decltype(&::PQisBusy) isBusy;
  decltype(&::PQsocket) socket;
  decltype(&::PQflush) flush;
  decltype(&::PQgetCancel) getCancel;
  decltype(&::PQcancel) cancel;
  decltype(&::PQfreeCancel) freeCancel;
  // Several statements on their way at once, their answers read in order.
  decltype(&::PQenterPipelineMode) enterPipelineMode;
  decltype(&::PQexitPipelineMode) exitPipelineMode;
  decltype(&::PQpipelineSync) pipelineSync;
  decltype(&::PQsendFlushRequest) sendFlushRequest;
};

// Opens `file` (a name the dynamic loader searches for, or a path) and takes every function
// from it; nothing when the library or one of its functions is missing.
std::optional<PqLibrary> OpenPqLibrary(const char* file);

// The installed client library, opened on the first call; nullptr when it cannot be loaded.
const PqLibrary* SystemPqLibrary();

}  // namespace recman
