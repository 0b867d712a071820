// The server's client library is opened only when a station asks for the server; a station
// without it gets the answer of an unreachable server, never a crash.
#include "recman/pq_library.h"

#include <gtest/gtest.h>

#include "recman/pg_store.h"
#include "recman/status.h"

namespace recman {
namespace {

TEST(PqLibraryTest, OpensOnlyALibraryWithEveryFunction) {
  EXPECT_FALSE(OpenPqLibrary("libzc-no-such-client.so.5").has_value());
  // Loadable, but not a client library.
  EXPECT_FALSE(OpenPqLibrary("libm.so.6").has_value());
  ASSERT_NE(SystemPqLibrary(), nullptr);
  EXPECT_EQ(SystemPqLibrary(), SystemPqLibrary());
}

TEST(PqLibraryTest, MissingLibraryAnswersAsAnUnreachableServer) {
  const auto backend = MakePgBackend("dbname=recman", "", nullptr);
  std::unique_ptr<Store> store;
  std::unique_ptr<HandleLocks> locks;
  EXPECT_EQ(backend->OpenStore("/tmp/t.dat", &store), kManagerInactive);
  EXPECT_EQ(backend->CreateFile("/tmp/t.dat", FileSpec{}, true), kManagerInactive);
  EXPECT_EQ(backend->OpenLocks("/tmp/t.dat", &locks), kManagerInactive);
  EXPECT_FALSE(backend->Exists("/tmp/t.dat"));
  EXPECT_EQ(store, nullptr);
  backend->Idle();
}

}  // namespace
}  // namespace recman
