#include "core/qo/transport/mode.h"

#include <limits.h>

#include <new>

#include "core/thread/sleep.h"
#include "core/thread/thread_object.h"

namespace qo::transport::detail {

class WriterThread final : public thread::ThreadObject {
 public:
  WriterThread(const char* name, WriterBody body, void* data)
      : ThreadObject({thread::Priority::current(), thread::StackSize(PTHREAD_STACK_MIN)}, name),
        body_(body),
        data_(data) {}
  ~WriterThread() override { join(); }

 protected:
  void run() override { body_(data_); }

 private:
  WriterBody body_;
  void* data_;
};

namespace {

alignas(16) constinit std::uint8_t gBuffer[kBufferSize] = {};
alignas(WriterThread) constinit unsigned char gWriterStorage[sizeof(WriterThread)] = {};

}  // namespace

std::uint8_t* transportBuffer() { return gBuffer; }

WriterThread* startWriterThread(const char* name, WriterBody body, void* data) {
  auto* writer = new (gWriterStorage) WriterThread(name, body, data);
  if (writer->start()) return writer;
  writer->~WriterThread();
  return nullptr;
}

void endWriterThread(WriterThread* writer) { writer->~WriterThread(); }

void Backoff::pause() { thread::sleepUs(++us_); }

}  // namespace qo::transport::detail
