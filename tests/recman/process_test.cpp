// Files shared by processes: record and file locks, transactions seen from outside, concurrent
// writers, and processes killed at awkward moments. Each test forks children that use an
// engine of their own, as separate programs would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recman/engine.h"
#include "recman_fixture.h"
#include "tools/kavrec_commands.h"

namespace recman::testing {
namespace {

// A forked child running `body`, talking to the parent over two pipes one byte at a time.
class Child {
 public:
  explicit Child(const std::function<int(Child&)>& body) {
    if (pipe(toChild_) != 0 || pipe(toParent_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild_[1]);
      close(toParent_[0]);
      mine_ = true;
      _exit(body(*this));
    }
    close(toChild_[0]);
    close(toParent_[1]);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(mine_ ? toChild_[0] : toChild_[1]);
    close(mine_ ? toParent_[1] : toParent_[0]);
  }

  void Send(char c) {
    const int fd = mine_ ? toParent_[1] : toChild_[1];
    if (write(fd, &c, 1) != 1) std::abort();
  }
  // The next byte, or 0 when none comes within 20 s or the other side has gone.
  char Receive() {
    const int fd = mine_ ? toChild_[0] : toParent_[0];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return 0;
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Kill() { kill(pid_, SIGKILL); }

 private:
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool mine_ = false;
  bool reaped_ = false;
};

std::string Rec(const std::string& head) {
  std::string r = head;
  r.resize(16, '.');
  return r;
}

std::string Key2(int n) {
  return std::string{static_cast<char>('A' + n / 26 % 26), static_cast<char>('a' + n % 26)};
}

class ProcessTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(client_.Create(path_, SpecBuffer(16, {{{1, 2}}})), kOk);
    ASSERT_EQ(client_.Open(path_), kOk);
  }

  // Records by key 0 and by physical steps agree, and the count is `expected` (or any when
  // negative). Returns the number of records.
  int CheckConsistent(int expected) {
    Engine engine;
    Client c(engine);
    EXPECT_EQ(c.Open(path_), kOk);
    std::set<std::string> byKey, physical;
    std::string last;
    for (Result r = c.Get(kOpGetFirst, 0); r.status == kOk; r = c.Get(kOpGetNext, 0)) {
      EXPECT_LT(last, r.key);
      EXPECT_EQ(r.key, r.data.substr(0, 2));
      last = r.key;
      byKey.insert(r.data);
    }
    for (Result r = c.Get(kOpStepFirst, 0); r.status == kOk; r = c.Get(kOpStepNext, 0)) {
      physical.insert(r.data);
    }
    EXPECT_EQ(byKey, physical);
    EXPECT_EQ(Get32(c.Stat().data, 6), physical.size());
    if (expected >= 0) {
      EXPECT_EQ(static_cast<int>(physical.size()), expected);
    }
    return static_cast<int>(physical.size());
  }

  // What an administrator runs after a day of several stations: kavrec finds nothing wrong.
  void ExpectCheckClean() {
    std::ostringstream out, err;
    EXPECT_EQ(kavrec::Run({"check", path_ + ".dat"}, out, err), kavrec::kExitOk)
        << out.str() << err.str();
  }

  TempDir dir_;
  std::string path_ = dir_.File("shared");
  Engine engine_;
  Client client_{engine_};
};

INSTANTIATE_TEST_SUITE_P(Backends, ProcessTest, ::testing::ValuesIn(BackendsUnderTest()),
                         BackendName);

TEST_P(ProcessTest, RecordLockedByAnotherProcessGives84UntilItEnds) {
  ASSERT_EQ(client_.Insert(Rec("Aa")).status, kOk);
  ASSERT_EQ(client_.Insert(Rec("Bb")).status, kOk);
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_) != kOk || c.Get(kOpGetEqual + kBiasNoWaitLock, 0, "Aa").status != kOk) {
      return 1;
    }
    self.Send('L');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'L');
  EXPECT_EQ(client_.Get(kOpGetEqual + kBiasNoWaitLock, 0, "Aa").status, kRecordInUse);
  EXPECT_EQ(client_.Get(kOpGetEqual, 0, "Aa").status, kOk);
  EXPECT_EQ(client_.Update(Rec("Aa") + ""), kRecordInUse);
  EXPECT_EQ(client_.Delete(), kRecordInUse);
  EXPECT_EQ(client_.Get(kOpGetNext + kBiasNoWaitLock, 0).data, Rec("Bb"));
  // A failed locked read leaves the position where it was.
  EXPECT_EQ(client_.Get(kOpGetPrevious + kBiasNoWaitLock, 0).status, kRecordInUse);
  EXPECT_EQ(client_.Get(kOpGetNext, 0).status, kEndOfFile);
  child.Kill();
  child.Wait();
  // A server lets go of a dead station's locks once it notices the closed connection.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int16_t status;
  while ((status = client_.Get(kOpGetEqual + kBiasNoWaitLock, 0, "Aa").status) == kRecordInUse &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, kOk);
  ASSERT_EQ(client_.Update(Rec("Aa")), kOk);
}

TEST_P(ProcessTest, WaitLockWaitsForTheHolderToLetGo) {
  ASSERT_EQ(client_.Insert(Rec("Aa")).status, kOk);
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_) != kOk || c.Get(kOpGetEqual + kBiasNoWaitLock, 0, "Aa").status != kOk) {
      return 1;
    }
    self.Send('L');
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return c.Simple(kOpUnlock) == kOk ? 0 : 2;
  });
  ASSERT_EQ(child.Receive(), 'L');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.Get(kOpGetEqual + kBiasWaitLock, 0, "Aa").status, kOk);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(child.Wait(), 0);
}

TEST_P(ProcessTest, ExclusiveOpenShutsOthersOut) {
  {
    Child child([&](Child&) {
      Engine engine;
      Client c(engine);
      return c.Open(path_, -4) == kFileInUse ? 0 : 1;  // the parent has it open
    });
    EXPECT_EQ(child.Wait(), 0);
  }
  // A child inherits the parent's descriptors, and with them its open lock: fork only once
  // the parent has closed the file.
  ASSERT_EQ(client_.Close(), kOk);
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_, -4) != kOk) return 1;
    self.Send('X');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'X');
  EXPECT_EQ(client_.Open(path_), kFileInUse);
  child.Send('Q');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(client_.Open(path_), kOk);
}

TEST_P(ProcessTest, WriteDuringAnotherProcesssTransactionGives85) {
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_) != kOk || c.Simple(kOpBeginTransaction) != kOk) return 1;
    if (c.Insert(Rec("Tx")).status != kOk) return 2;
    self.Send('W');
    if (self.Receive() != 'E') return 3;
    if (c.Simple(kOpEndTransaction) != kOk) return 4;
    self.Send('D');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'W');
  EXPECT_EQ(client_.Insert(Rec("Pa")).status, kFileInUse);
  // Readers see the file as it was before the transaction.
  EXPECT_EQ(client_.Get(kOpGetEqual, 0, "Tx").status, kKeyNotFound);
  child.Send('E');
  ASSERT_EQ(child.Receive(), 'D');
  EXPECT_EQ(client_.Get(kOpGetEqual, 0, "Tx").status, kOk);
  EXPECT_EQ(client_.Insert(Rec("Pa")).status, kOk);
  child.Send('Q');
  EXPECT_EQ(child.Wait(), 0);
}

TEST_P(ProcessTest, ConcurrentInsertsAllArrive) {
  constexpr int kPerChild = 150;
  auto inserter = [&](int offset) {
    return [this, offset](Child&) {
      Engine engine;
      Client c(engine);
      if (c.Open(path_) != kOk) return 1;
      for (int i = 0; i < kPerChild; ++i) {
        int16_t s;
        while ((s = c.Insert(Rec(Key2(offset + i))).status) == kFileInUse) {
        }
        if (s != kOk) return 2;
      }
      return 0;
    };
  };
  Child a(inserter(0));
  Child b(inserter(kPerChild));
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  CheckConsistent(2 * kPerChild);
}

TEST_P(ProcessTest, KilledInsideATransactionLeavesTheFileAsBefore) {
  ASSERT_EQ(client_.Insert(Rec("Aa")).status, kOk);
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_) != kOk || c.Simple(kOpBeginTransaction) != kOk) return 1;
    for (int i = 1; i < 60; ++i) {
      if (c.Insert(Rec(Key2(i))).status != kOk) return 2;
    }
    if (c.Get(kOpGetEqual, 0, "Aa").status != kOk || c.Delete() != kOk) return 3;
    self.Send('K');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'K');
  child.Kill();
  child.Wait();
  CheckConsistent(1);
  // The dead transaction holds nothing: writing works at once.
  EXPECT_EQ(client_.Insert(Rec("Zz")).status, kOk);
}

TEST_P(ProcessTest, KilledAfterEndTransactionKeepsEverything) {
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_) != kOk || c.Simple(kOpBeginTransaction) != kOk) return 1;
    for (int i = 0; i < 60; ++i) {
      if (c.Insert(Rec(Key2(i))).status != kOk) return 2;
    }
    if (c.Simple(kOpEndTransaction) != kOk) return 3;
    self.Send('K');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'K');
  child.Kill();
  child.Wait();
  CheckConsistent(60);
}

TEST_P(ProcessTest, KilledAtRandomMomentsLosesNoAcknowledgedWrite) {
  std::mt19937 random(12345);
  int acknowledged = 0;
  for (int round = 0; round < 12; ++round) {
    const int start = acknowledged;
    Child child([&, start](Child& self) {
      Engine engine;
      Client c(engine);
      if (c.Open(path_) != kOk) return 1;
      for (int i = start;; ++i) {
        // Alternate single inserts with small transactions of inserts, updates and deletes.
        if (i % 3 == 2) {
          if (c.Simple(kOpBeginTransaction) != kOk) return 2;
          if (c.Insert(Rec(Key2(i))).status != kOk) return 3;
          if (c.Insert(Rec("zz")).status != kOk) return 4;
          if (c.Delete() != kOk) return 5;
          if (c.Simple(kOpEndTransaction) != kOk) return 6;
        } else if (c.Insert(Rec(Key2(i))).status != kOk) {
          return 7;
        }
        self.Send('+');
      }
    });
    // Kill once the child is writing, at a random moment after its first acknowledged write.
    if (child.Receive() == '+') ++acknowledged;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    child.Kill();
    while (child.Receive() == '+') ++acknowledged;
    child.Wait();
    const int count = CheckConsistent(-1);
    EXPECT_GE(count, acknowledged) << "round " << round;
    EXPECT_LE(count, acknowledged + 1) << "round " << round;
    acknowledged = count;
  }
}

TEST_P(ProcessTest, ALockedReadReturnsTheRecordAsTheHolderLeftIt) {
  ASSERT_EQ(client_.Insert(Rec("Aa1")).status, kOk);
  Child child([&](Child& self) {
    Engine engine;
    Client c(engine);
    if (c.Open(path_) != kOk || c.Get(kOpGetEqual + kBiasNoWaitLock, 0, "Aa").status != kOk) {
      return 1;
    }
    self.Send('L');
    // Long enough for the parent to be waiting for the lock when the update comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return c.Update(Rec("Aa2")) == kOk ? 0 : 2;
  });
  ASSERT_EQ(child.Receive(), 'L');
  const Result r = client_.Get(kOpGetEqual + kBiasWaitLock, 0, "Aa");
  ASSERT_EQ(r.status, kOk);
  EXPECT_EQ(r.data, Rec("Aa2")) << "the version the lock protects";
  EXPECT_EQ(client_.Update(Rec("Aa3")), kOk);
  EXPECT_EQ(child.Wait(), 0);
  ExpectCheckClean();
}

TEST_P(ProcessTest, LockedReadUpdateLoopsLoseNoUpdate) {
  constexpr int kLoops = 80;
  ASSERT_EQ(client_.Insert(Rec("Ct00000000")).status, kOk);
  auto counter = [&](int bias) {
    return [this, bias](Child&) {
      Engine engine;
      Client c(engine);
      if (c.Open(path_) != kOk) return 1;
      for (int i = 0; i < kLoops; ++i) {
        Result r;
        while ((r = c.Get(kOpGetEqual + bias, 0, "Ct")).status == kRecordInUse) {
        }
        if (r.status != kOk) return 2;
        const int value = std::stoi(r.data.substr(2, 8));
        char next[16];
        std::snprintf(next, sizeof next, "Ct%08d", value + 1);
        if (int16_t s = c.Update(Rec(next)); s != kOk) return 100 + s;
        if (c.Simple(kOpUnlock) != kOk) return 3;
      }
      return 0;
    };
  };
  // Two waiting for the lock, one trying without waiting.
  Child a(counter(kBiasWaitLock));
  Child b(counter(kBiasWaitLock));
  Child n(counter(kBiasNoWaitLock));
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(n.Wait(), 0);
  const Result r = client_.Get(kOpGetEqual, 0, "Ct");
  ASSERT_EQ(r.status, kOk);
  EXPECT_EQ(r.data.substr(2, 8), "00000240");
  ExpectCheckClean();
}

TEST_P(ProcessTest, SimultaneousWholeFileRewritesQueueAndBothSucceed) {
  constexpr int kRows = 40;
  constexpr int kRounds = 4;
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(client_.Insert(Rec(Key2(i) + "0")).status, kOk);
  // Empty the file and fill it again inside one transaction, as a save of the whole table does.
  auto rewriter = [&](char mark) {
    return [this, mark](Child& self) {
      Engine engine;
      Client c(engine);
      if (c.Open(path_) != kOk) return 1;
      for (int round = 0; round < kRounds; ++round) {
        if (self.Receive() != 'G') return 2;
        if (c.Simple(kOpBeginTransaction) != kOk) return 3;
        Result r = c.Get(kOpGetFirst, 0);
        // Both have read before either writes, unless the first read already queues.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        while (r.status == kOk) {
          if (int16_t s = c.Delete(); s != kOk) return 100 + s;
          r = c.Get(kOpGetNext, 0);
        }
        if (r.status != kEndOfFile) return 40 + r.status;
        for (int i = 0; i < kRows; ++i) {
          if (c.Insert(Rec(Key2(i) + mark)).status != kOk) return 4;
        }
        if (int16_t s = c.Simple(kOpEndTransaction); s != kOk) return 200 + s;
        self.Send('D');
      }
      return 0;
    };
  };
  Child a(rewriter('a'));
  Child b(rewriter('b'));
  for (int round = 0; round < kRounds; ++round) {
    a.Send('G');
    b.Send('G');
    ASSERT_EQ(a.Receive(), 'D') << "round " << round;
    ASSERT_EQ(b.Receive(), 'D') << "round " << round;
    // One complete table: every row from the same save.
    std::set<char> marks;
    for (Result r = client_.Get(kOpGetFirst, 0); r.status == kOk; r = client_.Get(kOpGetNext, 0)) {
      marks.insert(r.data[2]);
    }
    EXPECT_EQ(marks.size(), 1u) << "round " << round;
    CheckConsistent(kRows);
  }
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  ExpectCheckClean();
}

TEST_P(ProcessTest, StationsCreatingAMissingFileTogetherAllOpenIt) {
  const std::string spec = SpecBuffer(16, {{{1, 2}}});
  for (int round = 0; round < 6; ++round) {
    const std::string name = dir_.File("new" + std::to_string(round));
    auto station = [&name, &spec](Child& self) {
      Engine engine;
      Client c(engine);
      if (self.Receive() != 'G') return 1;
      int16_t s = c.Open(name);
      if (s == kFileNotFound) {
        s = c.Create(name, spec);
        if (s != kOk && s != kFileExists) return 2;
        s = c.Open(name);
      }
      if (s != kOk) return 3;
      return c.Insert(Rec(Key2(self.Receive() == 'a' ? 0 : 1))).status == kOk ? 0 : 4;
    };
    Child a(station);
    Child b(station);
    a.Send('G');
    b.Send('G');
    a.Send('a');
    b.Send('b');
    EXPECT_EQ(a.Wait(), 0) << "round " << round;
    EXPECT_EQ(b.Wait(), 0) << "round " << round;
    Client c(engine_);
    ASSERT_EQ(c.Open(name), kOk);
    EXPECT_EQ(Get32(c.Stat().data, 6), 2u) << "round " << round;
    EXPECT_EQ(c.Close(), kOk);
  }
}

// Get Next reads ahead; whatever another process, or another handle of this one, writes
// between two steps shows in the steps that follow.
TEST_P(ProcessTest, StepsSeeWritesMadeBetweenThem) {
  struct Case {
    const char* what;
    std::function<int16_t(Client&)> write;
    std::vector<std::string> rest;    // what Get Next returns after the write, to the end
    bool deleteCurrentFirst = false;  // the stepping handle deletes the row it stands on
  };
  const std::vector<Case> cases = {
      {"insert just ahead",
       [](Client& c) { return c.Insert(Rec("Dd")).status; },
       {Rec("Dd"), Rec("Ee"), Rec("Gg"), Rec("Ii")}},
      {"update ahead",
       [](Client& c) {
         if (int16_t s = c.Get(kOpGetEqual, 0, "Gg").status; s != kOk) return s;
         return c.Update(Rec("Gg-new"));
       },
       {Rec("Ee"), Rec("Gg-new"), Rec("Ii")}},
      {"delete ahead",
       [](Client& c) {
         if (int16_t s = c.Get(kOpGetEqual, 0, "Ee").status; s != kOk) return s;
         return c.Delete();
       },
       {Rec("Gg"), Rec("Ii")}},
      // The new entry of the same key lies after the old one, which still marks the place.
      {"current replaced",
       [](Client& c) {
         if (int16_t s = c.Get(kOpGetEqual, 0, "Cc").status; s != kOk) return s;
         if (int16_t s = c.Delete(); s != kOk) return s;
         return c.Insert(Rec("Cc-new")).status;
       },
       {Rec("Cc-new"), Rec("Ee"), Rec("Gg"), Rec("Ii")}},
      // A scan that deletes as it goes keeps its batch only until somebody else writes.
      {"own delete, then an insert ahead",
       [](Client& c) { return c.Insert(Rec("Dd")).status; },
       {Rec("Dd"), Rec("Ee"), Rec("Gg"), Rec("Ii")},
       true},
  };
  for (const bool sameProcess : {false, true}) {
    for (const Case& c : cases) {
      const std::string label = std::string(c.what) + (sameProcess ? ", same process" : "");
      for (Result r = client_.Get(kOpGetFirst, 0); r.status == kOk;
           r = client_.Get(kOpGetFirst, 0)) {
        ASSERT_EQ(client_.Delete(), kOk);
      }
      for (const char* k : {"Aa", "Cc", "Ee", "Gg", "Ii"}) {
        ASSERT_EQ(client_.Insert(Rec(k)).status, kOk);
      }
      ASSERT_EQ(client_.Get(kOpGetFirst, 0).status, kOk);
      ASSERT_EQ(client_.Get(kOpGetNext, 0).data, Rec("Cc")) << label;
      if (c.deleteCurrentFirst) {
        ASSERT_EQ(client_.Delete(), kOk) << label;
      }
      if (sameProcess) {
        Client other(engine_);
        ASSERT_EQ(other.Open(path_), kOk);
        ASSERT_EQ(c.write(other), kOk) << label;
        ASSERT_EQ(other.Close(), kOk);
      } else {
        Child child([&](Child&) {
          Engine engine;
          Client other(engine);
          return other.Open(path_) == kOk && c.write(other) == kOk ? 0 : 1;
        });
        ASSERT_EQ(child.Wait(), 0) << label;
      }
      std::vector<std::string> rest;
      for (Result r = client_.Get(kOpGetNext, 0); r.status == kOk; r = client_.Get(kOpGetNext, 0)) {
        rest.push_back(r.data);
      }
      EXPECT_EQ(rest, c.rest) << label;
      // The end leaves the last record current; a step back reads ahead the other way.
      EXPECT_EQ(client_.Get(kOpGetPrevious, 0).data, c.rest[c.rest.size() - 2]) << label;
    }
  }
}

}  // namespace
}  // namespace recman::testing
