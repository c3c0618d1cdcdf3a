#include "host/windows/standard_handles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/video.h"

namespace {

using host::windows::HandleType;
using host::windows::StandardHandles;

// An anonymous pipe: what is written at one end is read at the other.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { EXPECT_TRUE(CreatePipe(&read, &write, nullptr, 0)); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read != nullptr) CloseHandle(read);
    read = nullptr;
  }
  void close_write() {
    if (write != nullptr) CloseHandle(write);
    write = nullptr;
  }
  void put(const std::string& bytes) const {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  }
  std::string take() const {
    char buffer[256];
    DWORD n = 0;
    if (!ReadFile(read, buffer, sizeof buffer, &n, nullptr)) return {};
    return std::string(buffer, n);
  }
};

class StandardHandlesTest : public ::testing::Test {
 protected:
  host::NullPresenter presenter;
  host::Video video{presenter};
};

// A byte-order mark at the very start is skipped; the writer closing the pipe is the end of
// the input.
TEST_F(StandardHandlesTest, ByteOrderMarkIsSkippedAndAClosedPipeEndsTheInput) {
  Pipe input;
  Pipe output;
  StandardHandles handles(video, input.read, output.write, HandleType::pipe, HandleType::pipe);
  input.put("\xEF\xBB\xBF" + std::string("7\r"));
  input.close_write();
  EXPECT_EQ(handles.read_byte(), '7');
  EXPECT_EQ(handles.read_byte(), '\r');
  EXPECT_EQ(handles.read_byte(), host::end_of_input);
}

// Output gathered so far goes out before a read that would block, so that the program at the
// other end sees the prompt before it answers.
TEST_F(StandardHandlesTest, GatheredOutputGoesOutBeforeAReadWaits) {
  Pipe input;
  Pipe output;
  StandardHandles handles(video, input.read, output.write, HandleType::pipe, HandleType::pipe);
  input.put("1");
  EXPECT_EQ(handles.read_byte(), '1');  // the first read writes out (nothing yet)
  const std::string prompt = "? ";
  handles.write(reinterpret_cast<const std::uint8_t*>(prompt.data()), prompt.size());
  input.put("2");  // there is input: no write-out needed, the prompt stays gathered
  EXPECT_EQ(handles.read_byte(), '2');
  DWORD waiting = 0;
  ASSERT_TRUE(PeekNamedPipe(output.read, nullptr, 0, nullptr, &waiting, nullptr));
  EXPECT_EQ(waiting, 0u);
  input.close_write();  // nothing to read: the read would wait, so the prompt goes out first
  EXPECT_EQ(handles.read_byte(), host::end_of_input);
  ASSERT_TRUE(PeekNamedPipe(output.read, nullptr, 0, nullptr, &waiting, nullptr));
  ASSERT_EQ(waiting, prompt.size());
  EXPECT_EQ(output.take(), prompt);
}

// A write to a pipe whose reader is gone fails as such; the report that follows goes to
// standard error, and a second failure is not examined.
TEST_F(StandardHandlesTest, PipeWithoutReaderFailsAsReaderGone) {
  Pipe input;
  Pipe output;
  StandardHandles handles(video, input.read, output.write, HandleType::pipe, HandleType::pipe);
  output.close_read();
  const std::string text = "X 1 = 1\r\n";
  handles.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  try {
    handles.flush();
    FAIL() << "flush succeeded";
  } catch (const host::OutputError& error) {
    EXPECT_EQ(error.failure, host::OutputFailure::reader_gone);
  }
}

TEST(OutputFailureTest, SystemErrorsSortIntoTheRunsFailures) {
  const struct {
    DWORD error;
    host::OutputFailure failure;
  } cases[] = {
      {ERROR_DISK_FULL, host::OutputFailure::disk_full},
      {ERROR_HANDLE_DISK_FULL, host::OutputFailure::disk_full},
      {ERROR_BROKEN_PIPE, host::OutputFailure::reader_gone},
      {ERROR_NO_DATA, host::OutputFailure::reader_gone},
      {ERROR_PIPE_NOT_CONNECTED, host::OutputFailure::reader_gone},  // as Wine says it
      {ERROR_ACCESS_DENIED, host::OutputFailure::permission_denied},
      {ERROR_WRITE_PROTECT, host::OutputFailure::permission_denied},
      {ERROR_INVALID_HANDLE, host::OutputFailure::device_error},
      {ERROR_GEN_FAILURE, host::OutputFailure::device_error},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::windows::output_failure(c.error), c.failure) << c.error;
  }
}

// Input read ahead from a disk file and not used is given back at the end, so that whatever
// reads the file next starts where the program stopped.
TEST_F(StandardHandlesTest, UnusedInputOfAFileIsGivenBack) {
  wchar_t directory[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, directory), 0u);
  ASSERT_NE(GetTempFileNameW(directory, L"mtx", 0, path), 0u);
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(file, "2\r\n3\r\n", 6, &n, nullptr));
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  Pipe output;
  {
    StandardHandles handles(video, file, output.write, HandleType::file, HandleType::pipe);
    EXPECT_EQ(handles.read_byte(), '2');
  }
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 1u);
  CloseHandle(file);
}

}  // namespace
