/*
 * Loads a scene in steps: the primary file is read first, its tables name the other files and
 * their sections, and each requested section goes to the handler of its type once the sections it
 * depends on are imported. step drives state_; in kLoading, loadingStep takes over an arrived
 * file, lets housekeeping unload files or start a read, obeys a command and runs importPass over
 * the files in queue_. Requests, commands and hold counts leave their marks in files_ and
 * sections_ for later steps to act on. One read runs at a time, and one reader_ serves all
 * sections.
 */
#include "scene/sbf_loader_fast_imp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "datamng/async_file_loader.h"
#include "datamng/ext_pointer_table.h"
#include "core/log/log_sink.h"
#include "core/timer/clock.h"
#include "core/vel/path.h"
#include "scene/hdl_import.h"
#include "scene/import_profiler.h"
#include "scene/loader_class.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"

namespace sbf2 {

namespace {

constexpr char kLoadCommand[] = "LoadSBFFile";
constexpr char kUnloadCommand[] = "UnLoadSBFFile";
constexpr std::uint8_t kNothing = 0;  // a reader over no bytes needs somewhere to point

// Chooses the handler method that callEach calls.
enum HandlerCall { kAfterFile, kReleaseCall, kUnloadStartCall };

}  // namespace

// A constructor has no result, so allocations that gave null are left for start to report. A name
// longer than primaryName_ is cut.
_SBF_LOADER_FAST_IMP::_SBF_LOADER_FAST_IMP(SBF_LOADER_FAST* owner, const char* primaryName, void* userData,
                                           std::uint64_t userValue, std::uint32_t creationValue,
                                           std::uint8_t flagByte, bool strict, datamng::IAllocatorMap* map)
    : ornp::HDL_CMD_MANAGER(kCommandOrder, ornp::getCmdManagerCollection()),
      owner_(owner),
      creationValue_(creationValue),
      strict_(strict),
      reader_(fs::FILE_BIN_READER::createOnMemory(&kNothing, 0, false)),
      flagByte_(flagByte),
      userData_(userData),
      userValue_(userValue),
      files_(new (std::nothrow) File[kSlots]),
      map_(map) {
  if (primaryName) std::snprintf(primaryName_, sizeof primaryName_, "%s", primaryName);
}

// The order matters: releaseScene hands the files' bytes and reader_ to the handlers, so the slots
// and the reader may go only after it.
_SBF_LOADER_FAST_IMP::~_SBF_LOADER_FAST_IMP() {
  if (LOADER_CLASS* loaders = LOADER_CLASS::instance()) loaders->removeLoader(this);
  releaseScene();
  if (files_)
    for (std::uint32_t j = kSlots; j-- > 0;) freeSlot(j);
  delete reader_;
}

// Logs and gives SBF_RC_FAIL, so that a caller can report and return in one statement; changing
// state_ is left to the callers. A message of more than 319 characters is cut.
std::int32_t _SBF_LOADER_FAST_IMP::fail(const char* format, ...) {
  char why[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "scene \"%s\": %s", primaryName_, why);
  return SBF_RC_FAIL;
}

// Starts no read, which is left to the first step, and works only from kIdle.
std::int32_t _SBF_LOADER_FAST_IMP::start() {
  if (state_ != kIdle) return SBF_RC_FAIL;
  if (!files_ || !reader_) return fail("no memory for the loader");
  files_[0] = File();
  state_ = kStarted;
  return 1;
}

bool _SBF_LOADER_FAST_IMP::filePath(std::uint32_t j, char* out) const {
  const char* name = tablesReady_ ? tables_.fileName(j) : "";
  // snprintf gives the length the whole name needs, so a name of kMaxPath characters is refused,
  // while one of kMaxPath - 1 still fits with its end mark. Until the tables are ready, any index
  // leads to the primary file.
  if (!name[0]) return std::snprintf(out, vel::path::kMaxPath, "%s", primaryName_) < static_cast<int>(vel::path::kMaxPath);
  return vel::path::getDirectory(out, primaryName_) && vel::path::append(out, name);
}

// A result of 1 tells that the file is still being read or imported, 0 that its bytes are already
// here.
std::int32_t _SBF_LOADER_FAST_IMP::startFile(std::uint32_t j) {
  File& f = files_[j];
  switch (f.state) {
    case kFileUnloaded:
    case kFileQueued: {
      char full[vel::path::kMaxPath];
      if (!filePath(j, full)) return fail("the path of file %u is longer than %zu characters", j, vel::path::kMaxPath - 1);
      f.data = nullptr;
      f.size = 0;
      f.fileSize = 0;
      if (startRead(j, full) == datamng::AsyncFileLoader::kFailed) return SBF_RC_FAIL;
      // Set before the sections are requested: requestSection would turn a file still marked
      // kFileUnloaded into a queued one, which would then be read again.
      f.state = kFileReading;
      // The primary's sections are not known before its own read ends, so prepareTables queues it
      // and requests them.
      if (j != 0 && tablesReady_) {
        enqueue(j);
        bool pending = false;
        for (std::uint32_t k = 0; k < tables_.fileSectionCount(j); ++k) {
          std::uint16_t i = tables_.fileSection(j, k);
          if (tables_.loadFlags(i) == kLoadWithFile) requestSection(i, &pending);
        }
      }
      return 1;
    }
    case kFileReading:
    case kFileImporting:
      return 1;
    case kFileLoaded:
      return 0;
    case kFileUnloadRequested:
      f.state = kFileLoaded;
      return 0;
    case kFileUnloading:
    case kFileReleasing:
      f.state = kFileImporting;
      enqueue(j);
      return 0;
    case kFileReadCancelled:
      f.state = kFileReload;
      return 1;
    case kFileReload:
      return 1;
    default:
      return fail("file %u is being unloaded at once", j);
  }
}

std::int32_t _SBF_LOADER_FAST_IMP::startRead(std::uint32_t j, const char* full) {
  File& f = files_[j];
  char name[vel::path::kMaxPath];
  datamng::ExtPointerTable* table = datamng::ExtPointerTable::get();
  // The comma drops the loader's result code, as startFile compares this method's result with a
  // read state.
  if (!table) return fail("no name table"), datamng::AsyncFileLoader::kFailed;
  if (!table->stripRootFolder(full, name, sizeof name)) std::snprintf(name, sizeof name, "%s", full);
  // A file is loaded by one loader at a time.
  if (table->isResolved(name)) return fail("\"%s\" is loaded already", name), datamng::AsyncFileLoader::kFailed;
  f.handle.setName(name);
  f.reader = new (std::nothrow) datamng::AsyncFileLoader(name, true, true, map_, datamng::AsyncFileLoader::Form::kPlainFile);
  if (!f.reader) return fail("no memory to read \"%s\"", name), datamng::AsyncFileLoader::kFailed;
  current_ = static_cast<std::int32_t>(j);
  f.reader->start();
  lastReadState_ = f.reader->state();
  if (lastReadState_ == datamng::AsyncFileLoader::kFailed) {
    fail("\"%s\" cannot be read", name);
    // Deadline 0 has already passed, so this does not wait; it deletes the reader and clears
    // current_ for the next read.
    pollRead(0);
  }
  return static_cast<std::int32_t>(lastReadState_);
}

// Updates the read at least once, whatever the deadline, and waits for progress until then. Once
// the read has ended, well or not, current_ is -1 and only lastReadState_ tells which it was.
void _SBF_LOADER_FAST_IMP::pollRead(std::uint64_t deadline) {
  if (current_ < 0) return;
  File& f = files_[current_];
  for (;;) {
    f.reader->update();
    lastReadState_ = f.reader->state();
    if (lastReadState_ == datamng::AsyncFileLoader::kDone || lastReadState_ == datamng::AsyncFileLoader::kFailed) break;
    if (timer::getTimeMs() >= deadline) return;
    f.reader->waitForProgress();
  }
  std::uint64_t bytes = f.reader->fileSize();
  // Sizes are kept in 32 bits: a file of 5000000000 bytes is recorded as 4294967295, not as the
  // remainder after wrapping.
  f.fileSize = bytes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bytes);
  delete f.reader;
  f.reader = nullptr;
  current_ = -1;
}

bool _SBF_LOADER_FAST_IMP::acceptPrimary() {
  File& f = files_[0];
  f.data = static_cast<const std::uint8_t*>(f.handle.get());
  // Only bytes that lie within both the handle's size and the file's size count, so the tables
  // cannot be read past either.
  f.size = std::min(f.handle.getSize(), f.fileSize);
  return f.data && tables_.read(f.data, f.size, primaryName_);
}

bool _SBF_LOADER_FAST_IMP::fileArrived(std::uint32_t j) {
  File& f = files_[j];
  f.data = static_cast<const std::uint8_t*>(f.handle.get());
  f.size = std::min(f.handle.getSize(), f.fileSize);
  // The comma is needed: SBF_RC_FAIL is 5, which would turn into true as a bool.
  if (!f.data) return fail("file %u has no data after its read", j), false;
  for (std::uint32_t k = 0; k < tables_.fileSectionCount(j); ++k) {
    std::uint16_t i = tables_.fileSection(j, k);
    // Added in 64 bits: offset 4294967040 and size 512 end at 4294967552 and are refused, where a
    // 32-bit sum would wrap to 256 and could pass.
    std::uint64_t end = static_cast<std::uint64_t>(tables_.dataOffset(i)) + tables_.byteSize(i);
    if (end > f.size) return fail("section %u ends at %llu in file %u of %u bytes", i, static_cast<unsigned long long>(end), j, f.size), false;
  }
  return true;
}

std::int32_t _SBF_LOADER_FAST_IMP::prepareTables() {
  std::uint32_t F = tables_.fileCount(), S = tables_.sectionCount();
  queue_.reset(new (std::nothrow) std::uint8_t[F]);
  sections_.reset(new (std::nothrow) Section[S]);
  if (!queue_ || !sections_) return fail("no memory for the tables of %u files and %u sections", F, S);
  queueCount_ = 0;
  tablesReady_ = true;
  for (std::uint32_t j = 0; j < F; ++j) {
    File& f = files_[j];
    // The high four bits are the hold count: 0x35 gives 3, so walkHoldList must count this file
    // down three times before it is unloaded.
    f.hold = tables_.fileStateByte(j) >> 4;
    f.flags = 0;
    f.cursor = 0;
    if (j != 0) f.state = kFileUnloaded;
    // This is the inverse of the file's section list, with which requestSection can move the
    // cursor back without a search.
    for (std::uint32_t k = 0; k < tables_.fileSectionCount(j); ++k) sections_[tables_.fileSection(j, k)].listPosition = k;
  }
  files_[0].state = kFileImporting;
  if (!fileArrived(0)) return SBF_RC_FAIL;
  enqueue(0);
  bool pending = false;
  std::uint32_t root = static_cast<std::uint32_t>(tables_.root());
  // The root's dependencies are requested here, not the root itself. Nothing reads pending
  // afterwards, because housekeeping finds queued files by their state.
  for (std::uint32_t k = 0; k < tables_.dependencyCount(root); ++k) {
    std::uint16_t d = tables_.dependency(root, k);
    if (!isWaitOnly(d) && dependencyIndex(d) != kNoSection) requestSection(dependencyIndex(d), &pending);
  }
  for (std::uint32_t k = 0; k < tables_.fileSectionCount(0); ++k) {
    std::uint16_t i = tables_.fileSection(0, k);
    if (tables_.loadFlags(i) == kLoadWithFile) requestSection(i, &pending);
  }
  return 1;
}

// Iterative: a chain of dependencies may be as long as the section table.
void _SBF_LOADER_FAST_IMP::requestSection(std::uint32_t first, bool* pending) {
  std::vector<std::uint16_t> todo{static_cast<std::uint16_t>(first)};
  while (!todo.empty()) {
    std::uint16_t i = todo.back();
    todo.pop_back();
    // Each section is marked before its dependencies are pushed, so a cycle or a section named
    // twice ends here.
    if (sections_[i].state != kNotRequested) continue;
    sections_[i].state = kRequested;
    File& f = files_[tables_.fileOf(i)];
    // importNext may have passed this section while it was not requested: with the cursor at 5 and
    // the section at position 2, the cursor goes back to 2.
    f.cursor = std::min(f.cursor, sections_[i].listPosition);
    switch (f.state) {
      case kFileUnloaded:
        f.state = kFileQueued;
        *pending = true;
        break;
      case kFileQueued:
      case kFileReading:
        *pending = true;
        break;
      case kFileLoaded:
        // The bytes are still here, so the file only has to join the import queue again.
        f.state = kFileImporting;
        enqueue(tables_.fileOf(i));
        break;
      default:
        break;
    }
    for (std::uint32_t k = 0; k < tables_.dependencyCount(i); ++k) {
      std::uint16_t d = tables_.dependency(i, k);
      // A wait-only dependency is not requested, though importNext still waits for it.
      if (!isWaitOnly(d) && dependencyIndex(d) != kNoSection) todo.push_back(dependencyIndex(d));
    }
  }
}

// Moves state_ on at most once a call. The budget limits the waiting for a read and the number of
// imports, but a single handler call can outlast it.
std::int32_t _SBF_LOADER_FAST_IMP::step(std::uint32_t budgetMs) {
  std::uint64_t deadline = timer::getTimeMs() + budgetMs;
  pollRead(deadline);
  std::int32_t result = 0;
  switch (state_) {
    case kIdle:
      return 0;
    case kStarted:
      result = startFile(0);
      if (result == 0 || result == SBF_RC_FAIL) {
        state_ = result == 0 && acceptPrimary() ? kHeaderRead : kError;
        return state_ == kError ? SBF_RC_FAIL : 1;
      }
      state_ = kReadingPrimary;
      return 1;
    case kReadingPrimary:
      // Tested before current_, because pollRead clears current_ after a failed read too.
      if (lastReadState_ == datamng::AsyncFileLoader::kFailed) return state_ = kError, SBF_RC_FAIL;
      if (current_ >= 0) return 1;
      state_ = acceptPrimary() ? kHeaderRead : kError;
      return state_ == kError ? SBF_RC_FAIL : 1;
    case kHeaderRead:
      state_ = prepareTables() == 1 ? kLoading : kError;
      return state_ == kError ? SBF_RC_FAIL : 1;
    case kLoading:
      result = loadingStep(deadline);
      if (result == 0) state_ = kResident;
      break;
    case kResident:
      result = processCommand();
      break;
    case kUnloading:
      releaseScene();
      // releaseScene needs the tables, so the flag falls after it; the destructor's own
      // releaseScene then returns at once.
      tablesReady_ = false;
      state_ = kUnloaded;
      return 0;
    case kUnloaded:
      return 0;
    default:
      state_ = kError;
      return SBF_RC_FAIL;
  }
  if (result < 0 || result > 2) state_ = kError;
  return result;
}

std::int32_t _SBF_LOADER_FAST_IMP::loadingStep(std::uint64_t deadline) {
  std::int32_t result = 0;
  std::uint32_t F = tables_.fileCount();
  for (std::uint32_t j = 0; j < F; ++j) {
    // No more than one file is in this state, since a read starts only when none is running, so
    // lastReadState_ belongs to the file found here.
    if (files_[j].state != kFileReading) continue;
    if (current_ == static_cast<std::int32_t>(j)) {
      result = 1;
    } else if (lastReadState_ != datamng::AsyncFileLoader::kDone) {
      return fail("the read of file %u failed", j);
    } else {
      if (!fileArrived(j)) return SBF_RC_FAIL;
      files_[j].state = kFileImporting;
    }
    break;
  }
  // A read still going on holds back housekeeping and commands, while the imports below continue.
  if (result == 0) result = housekeeping();
  if (result == 0) result = processCommand();
  if (result == SBF_RC_FAIL) return result;
  std::int32_t pass = importPass(deadline);
  if (pass == SBF_RC_FAIL || pass == 1) return pass;
  // A result of 0 makes the scene resident, so it is given only when nothing was done. A command
  // taken (1) over an empty import queue (0) gives 2, and the next step carries the command out.
  return result == 0 ? 0 : 2;
}

// Does the first thing that is due and returns: 1 keeps commands waiting, 0 lets one be taken in
// the same step. A requested unload takes three steps: OnUnloadStart, the change to
// kFileReleasing, and then the release itself.
std::int32_t _SBF_LOADER_FAST_IMP::housekeeping() {
  std::uint32_t F = tables_.fileCount();
  for (std::uint32_t j = 0; j < F; ++j) {
    File& f = files_[j];
    switch (f.state) {
      case kFileUnloadRequested:
        callEach(j, kUnloadStartCall, false);
        f.state = kFileUnloading;
        return 1;
      case kFileUnloading:
        f.state = kFileReleasing;
        return 1;
      case kFileReleasing:
      case kFileReload:
        releaseFile(j);
        f.state = f.state == kFileReload ? kFileQueued : kFileUnloaded;
        return walkHoldList(j) ? 1 : 0;
      // Both handler calls come in one step here, with no step between them in which a load could
      // call the unload off.
      case kFileUnloadAtOnce:
        callEach(j, kUnloadStartCall, false);
        releaseFile(j);
        f.state = kFileUnloaded;
        return walkHoldList(j) ? 1 : 0;
      case kFileReadCancelled:
        // Its read has ended: the file is let go rather than left in the queue for good.
        if (current_ == static_cast<std::int32_t>(j)) break;
        freeSlot(j);
        dequeue(j);
        f.state = kFileUnloaded;
        return 0;
      default:
        break;
    }
  }
  // The running read may belong to a cancelled file that is no longer in kFileReading, yet it
  // still takes up the only reading place.
  if (current_ >= 0) return 1;
  // Walked from the end, so the queued file with the highest index is read first.
  for (std::uint32_t j = F; j-- > 0;)
    if (files_[j].state == kFileQueued) return startFile(j);
  return 0;
}

// True when a held file now waits for its unload, which the next steps do.
bool _SBF_LOADER_FAST_IMP::walkHoldList(std::uint32_t j) {
  bool unloadNext = false;
  // The list ends with 0, so the primary cannot be on it. A count that is already 0 is left alone
  // instead of wrapping. A file with a count of 2 goes to 1 at the first unload and is itself
  // unloaded at the second.
  const std::uint8_t* h = tables_.holdList(j);
  for (; h && *h; ++h) {
    File& held = files_[*h];
    if (held.hold == 0 || --held.hold != 0) continue;
    if (held.state <= kFileQueued) {
      held.state = kFileUnloaded;
    } else if (held.state <= kFileUnloadRequested) {
      dequeue(*h);
      held.state = kFileUnloadRequested;
      unloadNext = true;
    }
  }
  return unloadNext;
}

bool _SBF_LOADER_FAST_IMP::queueCommand(std::uint32_t command, std::uint8_t file) {
  // Only loadingStep carries out what a command sets, so a resident scene goes back to kLoading.
  if (state_ == kResident) state_ = kLoading;
  std::uint32_t next = (writeIndex_ + 1) % kQueueCapacity;
  // One place stays free so that a full ring differs from an empty one, which leaves room for
  // kQueueCapacity - 1 commands. Refusing before the loop below keeps the older commands valid.
  if (next == readIndex_) return false;
  // The latest command for a file wins: a load followed by an unload leaves a cancelled entry and
  // the unload.
  for (std::uint32_t p = readIndex_; p != writeIndex_; p = (p + 1) % kQueueCapacity)
    if (commands_[p].file == file) commands_[p].command = kCancelled;
  commands_[writeIndex_] = QueuedCommand{command, file};
  writeIndex_ = next;
  return true;
}

// Takes one command and only changes states; the reading and releasing come in later steps. Even a
// cancelled entry gives 1, which keeps the scene in kLoading until the ring is empty.
std::int32_t _SBF_LOADER_FAST_IMP::processCommand() {
  if (readIndex_ == writeIndex_) return 0;
  QueuedCommand c = commands_[readIndex_];
  readIndex_ = (readIndex_ + 1) % kQueueCapacity;
  if (c.command == kCancelled) return 1;
  if (c.command > kUnloadAtOnce || !tablesReady_ || c.file >= tables_.fileCount())
    return fail("command %u for file %u", c.command, c.file);
  File& f = files_[c.file];
  bool load = c.command == kLoad, atOnce = c.command == kUnloadAtOnce;
  switch (f.state) {
    case kFileUnloaded:
      if (load) f.state = kFileQueued;
      break;
    case kFileQueued:
      if (!load) f.state = kFileUnloaded;
      break;
    case kFileReading:
      if (!load) f.state = kFileReadCancelled;
      break;
    case kFileImporting:
      if (!load) {
        // Out of the queue, the file has no more sections imported; those already imported are
        // released by housekeeping.
        dequeue(c.file);
        f.state = kFileUnloading;
      }
      break;
    case kFileLoaded:
      if (!load) f.state = atOnce ? kFileUnloadAtOnce : kFileUnloadRequested;
      break;
    case kFileUnloadRequested:
      if (load) f.state = kFileLoaded;
      break;
    case kFileUnloading:
    case kFileReleasing:
      // Nothing has been released yet, so joining the import queue is enough. importPass imports
      // what is still requested and then calls OnFileImported, even if nothing was left to import.
      if (load) {
        f.state = kFileImporting;
        enqueue(c.file);
      }
      break;
    case kFileReadCancelled:
      if (load) f.state = kFileReload;
      break;
    case kFileReload:
      if (c.command == kUnload) f.state = kFileReadCancelled;
      break;
    default:
      break;
  }
  return 1;
}

// The deadline is looked at after a section has been tried, so a budget of 0 still allows some
// progress. The call also ends as soon as one file is complete.
std::int32_t _SBF_LOADER_FAST_IMP::importPass(std::uint64_t deadline) {
  if (queueCount_ == 0) return 0;
  for (;;) {
    bool progressed = false;
    for (std::uint32_t q = 0; q < queueCount_; ++q) {
      std::uint32_t j = queue_[q];
      if (files_[j].state == kFileReading) continue;
      if (files_[j].state == kFileImporting) {
        std::int32_t r;
        // The flag stays set through the loop below, so a file whose waiting section was imported
        // in that same loop still ends with 2. That import counts as progress, and the next walk
        // starts with a fresh flag and gets 0.
        bool waiting = false;
        do {
          r = importNext(j, &waiting);
          if (r == 1) progressed = true;
        } while (r == 1 && timer::getTimeMs() < deadline);
        if (r == SBF_RC_FAIL) return r;
        // dequeue moves the later entries of queue_ down, so the walk ends here instead of going
        // on with a q that no longer fits.
        if (r == 0) {
          files_[j].state = kFileLoaded;
          dequeue(j);
          callEach(j, kAfterFile, false);
          return 1;
        }
      }
      if (timer::getTimeMs() >= deadline) return 1;
    }
    // An import in one file may have freed a section in a file walked earlier, so the queue is
    // walked again.
    if (progressed) continue;
    // Walking again would import nothing more: only a read, a queued file, a
    // command or an unload can change things, and those come with the next step.
    if (!stuck()) return 1;
    // Two sections that wait for each other end up here. In strict mode the load fails; otherwise
    // both become kFailed, and the next walk completes their files without them.
    if (strict_) return fail("sections wait for sections that are never imported");
    failWaiting();
  }
}

// True when nothing is left that could still free a waiting section: no read, command, queued file
// or unload. The last comparison relies on the enum placing the unloading and reloading states
// from kFileUnloadRequested up.
bool _SBF_LOADER_FAST_IMP::stuck() const {
  if (current_ >= 0 || readIndex_ != writeIndex_) return false;
  for (std::uint32_t j = 0; j < tables_.fileCount(); ++j) {
    std::uint8_t s = files_[j].state;
    if (s == kFileQueued || s == kFileReading || s >= kFileUnloadRequested) return false;
  }
  return true;
}

void _SBF_LOADER_FAST_IMP::failWaiting() {
  for (std::uint32_t q = 0; q < queueCount_; ++q) {
    std::uint32_t j = queue_[q];
    if (files_[j].state != kFileImporting) continue;
    // Sections before the cursor are not requested, so the walk can start there.
    for (std::uint32_t k = files_[j].cursor; k < tables_.fileSectionCount(j); ++k) {
      Section& s = sections_[tables_.fileSection(j, k)];
      if (s.state == kRequested) s.state = kFailed;
    }
  }
}

// Gives 1 when a section was imported or marked failed, 0 when no requested one is left, 2 when
// sections were found waiting, and SBF_RC_FAIL when the load must stop.
std::int32_t _SBF_LOADER_FAST_IMP::importNext(std::uint32_t j, bool* waiting) {
  File& f = files_[j];
  std::uint32_t n = tables_.fileSectionCount(j);
  while (f.cursor < n && sections_[tables_.fileSection(j, f.cursor)].state != kRequested) ++f.cursor;
  // A waiting section does not hold up those behind it: with position 0 waiting and 1 ready, 1 is
  // imported and the cursor stays at 0.
  for (std::uint32_t k = f.cursor; k < n; ++k) {
    std::uint16_t i = tables_.fileSection(j, k);
    Section& s = sections_[i];
    if (s.state != kRequested) continue;
    bool ready = true;
    for (std::uint32_t d = 0; d < tables_.dependencyCount(i) && ready; ++d) {
      std::uint16_t dep = dependencyIndex(tables_.dependency(i, d));
      if (dep == kNoSection) continue;
      std::uint8_t ds = sections_[dep].state;
      if (ds == kImported) continue;
      // Without strict the failure spreads: if section 1 depends on 0 and 0 failed, 1 fails too,
      // and then whatever depends on 1. Each counts as progress, so the walks go on until the
      // chain ends.
      if (ds == kFailed) {
        if (strict_) return fail("section %u depends on section %u, which failed", i, dep);
        s.state = kFailed;
        return 1;
      }
      ready = false;
      *waiting = true;
    }
    if (!ready) continue;
    // This also points reader_ at the section's bytes for the handler.
    if (!openWindow(i)) return fail("the bytes of section %u lie outside its file", i);
    HDL_IMPORT* handler = findImportHandler(tables_.typeName(i));
    if (!handler) {
      if (strict_) return fail("no import handler for section %u of type \"%s\"", i, tables_.typeName(i));
      s.state = kFailed;
      return 1;
    }
    const std::uint8_t* data = files_[tables_.fileOf(i)].data + tables_.dataOffset(i);
    std::uint64_t started = importProfilerOn() ? timer::getTimeUs() : 0;
    bool taken = handler->OnDataImport(owner_, tables_.version(i), const_cast<std::uint8_t*>(data), reader_,
                                       tables_.referenceOf(i), nullptr);
    if (importProfilerOn()) importProfilerAdd(tables_.typeName(i), timer::getTimeUs() - started);
    // A refusal ends the load even without strict. The section stays kRequested, so it gets no
    // OnRelease later.
    if (!taken)
      return fail("the \"%s\" handler refused section %u", tables_.typeName(i), i);
    // Set only after the handler returns, so during OnDataImport sectionBytes still gives false
    // for this very section.
    s.state = kImported;
    return 1;
  }
  return *waiting ? 2 : 0;
}

// reader_ is shared, so each window replaces the last and is meant for the handler call that
// follows. A file whose slot was freed has null data and is refused.
bool _SBF_LOADER_FAST_IMP::openWindow(std::uint32_t i) {
  const File& f = files_[tables_.fileOf(i)];
  std::uint64_t end = static_cast<std::uint64_t>(tables_.dataOffset(i)) + tables_.byteSize(i);
  if (!f.data || end > f.size) return false;
  return reader_->InitRead(f.data + tables_.dataOffset(i), tables_.byteSize(i));
}

bool _SBF_LOADER_FAST_IMP::sectionBytes(std::uint32_t i, void** data, std::uint32_t* size) const {
  const File& f = files_[tables_.fileOf(i)];
  if (!f.data || sections_[i].state != kImported) return false;
  *data = const_cast<std::uint8_t*>(f.data + tables_.dataOffset(i));
  *size = tables_.byteSize(i);
  return true;
}

void _SBF_LOADER_FAST_IMP::callEach(std::uint32_t j, int call, bool reverse) {
  std::uint32_t n = tables_.fileSectionCount(j);
  for (std::uint32_t m = 0; m < n; ++m) {
    std::uint16_t i = tables_.fileSection(j, reverse ? n - 1 - m : m);
    if (sections_[i].state != kImported || !openWindow(i)) continue;
    HDL_IMPORT* handler = findImportHandler(tables_.typeName(i));
    void* data = const_cast<std::uint8_t*>(files_[tables_.fileOf(i)].data + tables_.dataOffset(i));
    std::uint32_t version = tables_.version(i), ref = tables_.referenceOf(i);
    // Marked before the handler is called or found missing, so that a later load of the file can
    // request the section again in either case.
    if (call == kReleaseCall) sections_[i].state = kNotRequested;
    if (!handler) continue;
    if (call == kAfterFile) handler->OnFileImported(owner_, version, data, reader_, ref);
    else if (call == kReleaseCall) handler->OnRelease(owner_, version, data, reader_, ref);
    else handler->OnUnloadStart(owner_, version, data, reader_, ref);
  }
}

void _SBF_LOADER_FAST_IMP::releaseFile(std::uint32_t j) {
  // The handlers need the file's bytes, so they are called before freeSlot gives them up. The
  // cursor returns to 0 because the sections can be requested anew.
  callEach(j, kReleaseCall, true);
  freeSlot(j);
  files_[j].cursor = 0;
}

// Walks the whole section table from its end, whatever file a section belongs to, so later
// sections are released before earlier ones. Each is marked first, so a second call releases
// nothing twice.
void _SBF_LOADER_FAST_IMP::releaseScene() {
  if (!tablesReady_ || !sections_) return;
  for (std::uint32_t i = tables_.sectionCount(); i-- > 0;) {
    if (sections_[i].state != kImported) continue;
    sections_[i].state = kNotRequested;
    if (!openWindow(i)) continue;
    HDL_IMPORT* handler = findImportHandler(tables_.typeName(i));
    void* data = const_cast<std::uint8_t*>(files_[tables_.fileOf(i)].data + tables_.dataOffset(i));
    if (handler) handler->OnRelease(owner_, tables_.version(i), data, reader_, tables_.referenceOf(i));
  }
}

// Leaves the file's state to the caller. If the running read is this slot's, current_ is cleared
// so that pollRead does not use the deleted reader.
void _SBF_LOADER_FAST_IMP::freeSlot(std::uint32_t j) {
  File& f = files_[j];
  if (current_ == static_cast<std::int32_t>(j)) current_ = -1;
  delete f.reader;
  f.reader = nullptr;
  f.handle.setName(nullptr);
  f.data = nullptr;
  f.size = 0;
  f.fileSize = 0;
}

void _SBF_LOADER_FAST_IMP::enqueue(std::uint32_t j) {
  // With one place for each file and no file queued twice, the array cannot overflow.
  if (!queued(j) && queueCount_ < tables_.fileCount()) queue_[queueCount_++] = static_cast<std::uint8_t>(j);
}

void _SBF_LOADER_FAST_IMP::dequeue(std::uint32_t j) {
  std::uint8_t* end = queue_.get() + queueCount_;
  std::uint8_t* at = std::find(queue_.get(), end, static_cast<std::uint8_t>(j));
  if (at == end) return;
  // The files behind keep their order, which is the order importPass walks them in.
  std::copy(at + 1, end, at);
  --queueCount_;
}

bool _SBF_LOADER_FAST_IMP::queued(std::uint32_t j) const {
  return std::find(queue_.get(), queue_.get() + queueCount_, static_cast<std::uint8_t>(j)) != queue_.get() + queueCount_;
}

// Gives 0 when there is nothing to release. While the primary is being read or its tables are not
// prepared, a call only moves the load one state on, so it has to be repeated until kUnloading is
// reached.
std::int32_t _SBF_LOADER_FAST_IMP::beginUnload() {
  switch (state_) {
    case kIdle:
      return 0;
    case kStarted:
      state_ = kIdle;
      return 0;
    case kReadingPrimary:
      pollRead(0);
      if (current_ < 0) state_ = lastReadState_ == datamng::AsyncFileLoader::kDone && acceptPrimary() ? kHeaderRead : kError;
      return 1;
    case kHeaderRead:
      state_ = prepareTables() == 1 ? kLoading : kError;
      return 1;
    case kLoading:
    case kResident:
    case kError:
      state_ = kUnloading;
      return 1;
    default:
      return 1;
  }
}

// A result of 2 tells that this request met a file that is queued or being read; 1 that it met
// none, as for a section already requested or imported.
std::int32_t _SBF_LOADER_FAST_IMP::requestReference(std::uint32_t reference) {
  std::int32_t i = tablesReady_ ? tables_.sectionOfReference(reference) : -1;
  if (i < 0) return SBF_RC_FAIL;
  bool pending = false;
  requestSection(static_cast<std::uint32_t>(i), &pending);
  if (state_ == kResident) state_ = kLoading;
  return pending ? 2 : 1;
}

// kCmdNotMine leaves the command to other receivers. kCmdRefused is given only when the file
// belongs to this scene but the ring is full.
std::int32_t _SBF_LOADER_FAST_IMP::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  bool load = cstl::compareNoCase(name, kLoadCommand) == 0;
  if (!load && cstl::compareNoCase(name, kUnloadCommand) != 0) return ornp::kCmdNotMine;
  // Another loader, or a receiver after us, may own the file named.
  if (!tablesReady_ || cmd.Count() != 2) return ornp::kCmdNotMine;
  const char* argument = cmd.GetArg(1);
  // Starts at 1, since the primary file cannot be loaded or unloaded by command.
  for (std::uint32_t j = 1; argument && j < tables_.fileCount(); ++j) {
    if (cstl::compareNoCase(tables_.fileName(j), argument) != 0) continue;
    return queueCommand(load ? kLoad : kUnload, static_cast<std::uint8_t>(j)) ? ornp::kCmdDone : ornp::kCmdRefused;
  }
  return ornp::kCmdNotMine;
}

}  // namespace sbf2
