#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dos_errors.h"
#include "support/scratch_dir.h"
#include "test_machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(DosErrors, OneTableForHostErrors) {
  struct Case {
    int err;
    DosOp op;
    int dos;
  } cases[] = {
      {ENOENT, DosOp::kOpen, 2},      {ENOTDIR, DosOp::kOpen, 3}, {EMFILE, DosOp::kOpen, 4},
      {ENFILE, DosOp::kOpen, 4},      {EACCES, DosOp::kOpen, 5},  {EPERM, DosOp::kOpen, 5},
      {EROFS, DosOp::kOpen, 5},       {EISDIR, DosOp::kOpen, 5},  {ENXIO, DosOp::kOpen, 152},
      {ENOMEDIUM, DosOp::kOpen, 152}, {EIO, DosOp::kRead, 161},   {EIO, DosOp::kOpen, 162},
      {EIO, DosOp::kClose, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.dos) << c.err;
}

// Runs each case in a scratch directory that is also the current directory.
class DosFileCalls : public ::testing::Test {
 protected:
  static void Write(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // DOS open with access code 2; the error number, or 0 and the handle in `handle`.
  static int Open(const char* name, std::uint16_t* handle = nullptr, int access = 2) {
    Registers regs;
    regs.set_ah(0x3D);
    regs.set_al(static_cast<std::uint8_t>(access));
    regs.ds_dx = const_cast<char*>(name);
    Intr(0x21, regs);
    if (regs.carry()) return regs.ax;
    if (handle) *handle = regs.ax;
    return 0;
  }
  testing::TestMachine t_;
  vorintro_testing::ScratchDir scratch_;
};

TEST_F(DosFileCalls, OpenReadClose) {
  Write("DATA.BIN", "abcdefgh");
  std::uint16_t handle = 0;
  ASSERT_EQ(Open("DATA.BIN", &handle), 0);
  EXPECT_GE(handle, 5);
  char buf[16] = {};
  Registers regs;
  regs.set_ah(0x3F);
  regs.bx = handle;
  regs.cx = 5;
  regs.ds_dx = buf;
  Intr(0x21, regs);
  EXPECT_FALSE(regs.carry());
  EXPECT_EQ(regs.ax, 5);
  EXPECT_EQ(std::string(buf), "abcde");
  regs.set_ah(0x3F);  // a read that meets the end brings the rest, then 0
  regs.cx = 16;
  Intr(0x21, regs);
  EXPECT_EQ(regs.ax, 3);
  regs.set_ah(0x3F);
  regs.cx = 16;
  Intr(0x21, regs);
  EXPECT_FALSE(regs.carry());
  EXPECT_EQ(regs.ax, 0);
  regs = {};
  regs.set_ah(0x3E);
  regs.bx = handle;
  Intr(0x21, regs);
  EXPECT_FALSE(regs.carry());
  regs.set_ah(0x3E);
  Intr(0x21, regs);  // the handle is gone
  EXPECT_TRUE(regs.carry());
  EXPECT_EQ(regs.ax, kDosInvalidHandle);
}

TEST_F(DosFileCalls, RefusalsGiveDosErrorNumbers) {
  Write("RO.DAT", "x");
  fs::permissions("RO.DAT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory("DIR.DAT");
  Write("PLAIN", "x");
  EXPECT_EQ(Open("MISSING.DAT"), 2);
  EXPECT_EQ(Open("NODIR/FILE.DAT"), 3);
  EXPECT_EQ(Open("PLAIN/FILE.DAT"), 3);
  // Read-only stands for DOS's read-only attribute, also for root, whose open would succeed.
  EXPECT_EQ(Open("RO.DAT"), 5);
  EXPECT_EQ(Open("RO.DAT", nullptr, 0), 0);  // for reading alone it opens
  EXPECT_EQ(Open("DIR.DAT"), 5);             // a directory never opens as a file
  EXPECT_EQ(Open(""), 2);
  // Nor does a FIFO or a socket, which no DOS program could have opened: a FIFO's read would
  // wait for ever for a writer (or, opened for reading and writing, be its own).
  ASSERT_EQ(::mkfifo("FIFO.DAT", 0666), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "SOCKET.DAT");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (int access : {0, 1, 2}) {
    EXPECT_EQ(Open("FIFO.DAT", nullptr, access), 5) << access;
    EXPECT_EQ(Open("SOCKET.DAT", nullptr, access), 5) << access;
  }
  ::close(sock);
  // A character device opens: DOS's own (NUL, CON) are devices too.
  EXPECT_EQ(Open("/dev/null"), 0);
}

TEST_F(DosFileCalls, TooManyOpenFiles) {
  Write("F", "x");
  int error = 0;
  for (int i = 0; i < 100 && error == 0; ++i) error = Open("F");
  EXPECT_EQ(error, kDosTooManyOpenFiles);
}

TEST_F(DosFileCalls, StandardOutputOneByteAtATime) {
  Registers regs;
  for (char c : std::string("ok\r\n")) {
    regs.set_ah(0x06);
    regs.dx = static_cast<std::uint8_t>(c);
    Intr(0x21, regs);
  }
  EXPECT_EQ(t_.host.stdout_bytes, "ok\r\n");
}

// The device alone: its handles, and the host descriptors behind them closed when it goes.
TEST_F(DosFileCalls, TheHostDescriptorsCloseWithTheDevice) {
  auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  Write("F", "x");
  auto before = open_descriptors();
  {
    testing::RecordingHost host;
    DosFiles files{TraceSink(host)};
    std::vector<std::uint16_t> handles;
    for (int i = 0; i < 3; ++i) {
      Registers regs;
      regs.ds_dx = const_cast<char*>("F");
      files.Open(regs, 1000 + i);
      ASSERT_FALSE(regs.carry());
      handles.push_back(regs.ax);
    }
    EXPECT_EQ(handles, (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_EQ(files.open_handles(), 3u);
    EXPECT_EQ(open_descriptors(), before + 3);
    Registers regs;
    regs.bx = 6;
    files.Close(regs, 2000);
    EXPECT_FALSE(regs.carry());
    EXPECT_EQ(host.Kinds(), (std::vector<TraceKind>{TraceKind::kOpen, TraceKind::kOpen,
                                                    TraceKind::kOpen, TraceKind::kClose}));
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace platform
