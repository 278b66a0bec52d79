// The item graph of a setup system: one item per referenced section, built
// from the ".Header" directives of files the system has loaded.
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/vel/output.h"
#include "core/vel/path.h"
#include "setup/format/exporter_item_list.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/header_section.h"
#include "setup/format/referenced_path.h"
#include "setup/format/system_root.h"

namespace gsf2 {

namespace {

// Outputs are kept with at most 259 characters.
std::string cutOutput(const std::string& output) { return output.substr(0, GSF_OWNER::kPathCapacity - 1); }

// Compares names, section ids and outputs without regard to case, so "Main" and "MAIN" count as
// one section.
bool sameText(const char* a, const char* b) { return cstl::compareNoCase(a, b) == 0; }

// The code stored with a reference in the graph. A plain HEADER_REF falls into the default and
// gets 0.
std::int32_t kindCode(std::int32_t kind) {
  switch (kind) {
    case HEADER_DELAY_REF: return 1;
    case HEADER_LOAD_REF: return 2;
    case HEADER_EXPORT_REF: return 3;
    default: return 0;
  }
}

// A ForceOutput file beginning with '.' is taken beside the item's output.
std::string forcedOutput(const HEADER_DIRECTIVE& directive, const GSF_FILE& item) {
  // Computes what ForceOutput makes the current output for the directives after it. Unlike
  // referenceOutput, an output kind not listed here clears the output instead of keeping the
  // current one.
  switch (directive.outputKind) {
    case OUTPUT_SELF: return item.GetOutput();
    case OUTPUT_PRIMARY: return "";
    case OUTPUT_FILE: {
      if (directive.outputFile[0] != '.') return directive.outputFile;
      char joined[GSF_OWNER::kPathCapacity];
      // If the folder cannot be taken or the joined path does not fit, the name is used as
      // written.
      if (!vel::path::getDirectory(joined, item.GetOutput()) || !vel::path::append(joined, directive.outputFile))
        return directive.outputFile;
      return joined;
    }
    default: return "";
  }
}

// The output a reference gives the item it makes.
std::string referenceOutput(const HEADER_DIRECTIVE& directive, const GSF_FILE& item, const std::string& current) {
  // A file output is taken exactly as written, with no joining to the item's folder. Without an
  // output of its own the reference inherits the current one, which an earlier ForceOutput may
  // have set.
  switch (directive.outputKind) {
    case OUTPUT_SELF: return item.GetOutput();
    case OUTPUT_PRIMARY: return "";
    case OUTPUT_FILE: return directive.outputFile;
    default: return current;
  }
}

}  // namespace

// One (document, section) pair on the processing stack for as long as it lives.
class SYSTEM_ROOT::Processing {
 public:
  // Loading the sections of a pair whose headers are being processed is no
  // cycle: a reference of a header to its own section does that.
  Processing(SYSTEM_ROOT* system, const GSF_DOCUMENT* document, const char* section, bool sections)
      : system_(system) {
    auto& stack = system->processing_;
    // Only pairs still in progress are on the stack, so including one section twice in a row is
    // allowed; only a section reached again from inside itself is refused. The early returns leave
    // entered_ false.
    for (const ProcessedPair& pair : stack)
      if (pair.document == document && pair.sections == sections && sameText(pair.section.c_str(), section)) return;
    // The outermost pair is depth 0: the same 50 nested references as the walk.
    if (stack.size() > static_cast<std::size_t>(kMaxNesting)) return;
    stack.push_back({document, section, sections});
    entered_ = true;
  }
  ~Processing() {
    // Each entry is a local of a nested call, so the last one pushed is the first destroyed and
    // pop_back removes its own pair. A refused entry pushed nothing and must pop nothing; a copy
    // would pop twice, hence the deleted copy operations.
    if (entered_) system_->processing_.pop_back();
  }
  Processing(const Processing&) = delete;
  Processing& operator=(const Processing&) = delete;

  // False for a repeat or nesting past the limit, which it reports.
  bool Entered() const {
    // The message is printed on each call that finds the entry refused, so callers ask once.
    if (!entered_) system_->tell(vel::MSG_ERROR, kNestingMessage);
    return entered_;
  }

 private:
  SYSTEM_ROOT* system_;
  bool entered_ = false;
};

// Messages have somewhere to go only while LoadPrimary runs with an output; otherwise they are
// dropped.
void SYSTEM_ROOT::tell(std::uint32_t level, const std::string& text) const {
  if (graphMessages_) graphMessages_->Print(level, text.c_str());
}

// Tries the name as given first and the resolved path second. Null means that neither lookup gave
// a document.
GSF_DOCUMENT* SYSTEM_ROOT::findReferenced(const std::string& name) {
  if (GSF_DOCUMENT* found = FindDocument(name.c_str())) return found;
  std::string resolved = ResolvePath(name.c_str());
  return resolved.empty() ? nullptr : FindDocument(resolved.c_str());
}

// Builds the whole graph by walking the primary document's headers depth first. It works once per
// system: primary_ stays set even after a failed walk, so a second call returns false.
bool SYSTEM_ROOT::LoadPrimary(vel::OUTPUT* messages, GSF_DOCUMENT* primary) {
  if (primary_ || !primary) return false;
  graphMessages_ = messages;
  primary_ = NewItem(nullptr);
  primary_->SetNameAndOutput("", "");
  bool ok = processHeaders(primary_, primary, "", "", 0);
  // The output belongs to the caller and must not be used after this call returns.
  graphMessages_ = nullptr;
  return ok;
}

// Processes the header sections of that name in order and stops at the first that fails.
// References found here are attached to the given item, which need not come from this document
// when the call is for an include.
bool SYSTEM_ROOT::processHeaders(GSF_FILE* item, GSF_DOCUMENT* document, const char* section,
                                 const std::string& output, std::int32_t uniqueId) {
  Processing entry(this, document, section, false);
  if (!entry.Entered()) return false;
  for (int n = 0; HEADER_SECTION* header = document->GetHeaderSection(n, section); ++n)
    if (!processHeader(item, *header, document, output, uniqueId)) return false;
  return true;
}

bool SYSTEM_ROOT::processHeader(GSF_FILE* item, const HEADER_SECTION& header, GSF_DOCUMENT* document,
                                const std::string& output, std::int32_t uniqueId) {
  // A local copy, so a ForceOutput lasts to the end of this header section only. It reaches
  // references and includes that follow it, but a change made inside an include does not come
  // back, and the next section starts again from the output passed in.
  std::string current = cutOutput(output);
  bool ok = true;
  for (int d = 0; d < header.GetDirectiveCount(); ++d) {
    const HEADER_DIRECTIVE& directive = *header.GetDirective(d);
    switch (directive.kind) {
      case HEADER_DEPEND:
        if (!depend(item, directive)) {
          tell(vel::MSG_ERROR, std::string(document->GetPath()) + " - failed");
          return false;
        }
        break;
      case HEADER_INCLUDE: {
        std::string name = directive.isFile ? BesideReferencing(directive.file, document->GetPath())
                                            : std::string(document->GetPath());
        GSF_DOCUMENT* included = directive.isFile ? findReferenced(name) : document;
        if (!included) {
          tell(vel::MSG_ERROR, "File " + name + " not found");
          return false;
        }
        // A missing section does not stop this loop: the directives after it are still processed,
        // and the method returns false at the end.
        if (!included->FindHeaderSection(directive.sectionName) && !included->FindSetupSection(directive.sectionName)) {
          tell(vel::MSG_ERROR, std::string("Include file ") + included->GetPath() + ", section: \"" +
                                   directive.sectionName + "\" has no either .setup or .header section");
          ok = false;
        }
        // The same item is passed on, so references in the included headers become references of
        // the including item.
        if (!processHeaders(item, included, directive.sectionName, current, uniqueId)) return false;
        break;
      }
      case HEADER_DELAY_REF:
        // The warning is not a failure: only this directive is skipped. For other items the case
        // falls through and is handled like the remaining reference kinds.
        if (item == primary_) {
          tell(vel::MSG_WARNING, "DelayRef from the primary GSF file: ignored");
          break;
        }
        [[fallthrough]];
      case HEADER_REF:
      case HEADER_LOAD_REF:
      case HEADER_EXPORT_REF:
        if (!processRef(item, directive, header.GetName(), document, current, uniqueId)) return false;
        break;
      case HEADER_FORCE_OUTPUT:
        current = cutOutput(forcedOutput(directive, *item));
        break;
      default:
        break;
    }
  }
  return ok;
}

// Links the item to one that already exists and makes none. The name alone must pick out exactly
// one item, so a Depend has to come after the reference that creates its target.
bool SYSTEM_ROOT::depend(GSF_FILE* item, const HEADER_DIRECTIVE& directive) {
  std::string prefix = std::string("Depend: Item ") + directive.itemName;
  int count = CountItems(directive.itemName, nullptr, nullptr, nullptr);
  if (count == 0) {
    tell(vel::MSG_ERROR, prefix + " not found");
    return false;
  }
  if (count > 1) {
    tell(vel::MSG_ERROR, prefix + " found more that 1 time");
    return false;
  }
  GSF_FILE* needed = FindItem(directive.itemName, nullptr, nullptr, nullptr);
  // An item not yet loaded is still being built further up the call chain or was left by a failed
  // load, so depending on it is reported as a cycle.
  if (needed->GetState() != GSF_FILE::kLoaded) {
    tell(vel::MSG_ERROR, prefix + " cycle reference");
    return false;
  }
  // The 3 is the code kindCode gives HEADER_EXPORT_REF.
  if (!item->AddReference(needed, 0, 3, "")) {
    tell(vel::MSG_ERROR, prefix + " too many references");
    return false;
  }
  return true;
}

// Turns one reference into an edge of the graph. It finds the target document and output, looks
// for an item with the same name, path, section and output, and then either makes and loads a new
// item or links to the loaded one. An item that is still loading means a cycle.
bool SYSTEM_ROOT::processRef(GSF_FILE* item, const HEADER_DIRECTIVE& directive, const char* headerName,
                             GSF_DOCUMENT* document, const std::string& output, std::int32_t uniqueId) {
  const char* targetId = directive.targetId;
  GSF_DOCUMENT* target = nullptr;
  std::string path;
  bool self = false;
  if (directive.targetKind == TARGET_THIS) {
    target = document;
    // True when a header refers to its own section. Its directives are being processed at this
    // moment, so they must not be entered again for the new item.
    self = sameText(targetId, headerName);
  } else if (directive.targetKind == TARGET_FILE) {
    target = findReferenced(BesideReferencing(directive.targetFile, document->GetPath()));
    if (!target) return false;
  }
  if (target) path = target->GetPath();
  std::string out = cutOutput(referenceOutput(directive, *item, output));

  bool ok = true;
  if (target && !target->FindSetupSection(targetId) && !target->FindHeaderSection(targetId)) {
    tell(vel::MSG_ERROR, std::string("Reference ") + directive.itemName + " to file " + path + ", section: \"" +
                             targetId + "\": has no either .setup or .header section");
    ok = false;
  }
  if (!directive.noShare) {
    // A shared item has one output. The search leaves the output open and compares it afterwards:
    // if the item was saved to "a.bin" and this reference asks for "b.bin", the reference fails.
    GSF_FILE* saved = FindItem(directive.itemName, path.c_str(), targetId, nullptr);
    if (saved && !sameText(out.c_str(), saved->GetOutput())) {
      tell(vel::MSG_ERROR, "Item " + path + ":" + targetId + " already saved to different file " + saved->GetOutput());
      ok = false;
    }
  }

  // A noShare reference with a deepNoShareId above 0 starts its own id; otherwise the id is
  // inherited. Inside id 3, a noShare reference with deepNoShareId 7 gives 7, and one with 0 gives
  // 3. The id is passed on to the references below the new item.
  std::int32_t id = directive.noShare && directive.deepNoShareId > 0 ? directive.deepNoShareId : uniqueId;
  GSF_FILE* existing =
      itemList_->Find(directive.itemName, path.c_str(), targetId, out.c_str(), directive.noShare ? id : 0);
  std::int32_t kind = kindCode(directive.kind);
  // A noShare reference with id 0 makes a new item each time. With another id it can reuse an item
  // found under that same id, so repeats within one such group share it.
  if (!existing || (directive.noShare && id == 0)) {
    GSF_FILE* made = NewItem(item);
    made->SetUniqueId(id);
    if (directive.generateUnique) made->SetDeepNoShare(true);
    if (!ok) return false;
    if (!item->AddReference(made, directive.noShare, kind, directive.itemId)) {
      tell(vel::MSG_ERROR, "Item " + path + " too many references");
      return false;
    }
    // Name, output, section, path and state must be set before the headers are walked: nested
    // references search by them, and the loading state is what exposes a reference back to this
    // item.
    made->SetNameAndOutput(directive.itemName, out.c_str());
    made->SetSection(targetId);
    made->SetPath(path.c_str());
    made->SetState(GSF_FILE::kLoading);
    // A reference to neither this document nor a file has no headers or sections to load, so the
    // item is complete at once.
    if (!target) {
      made->SetState(GSF_FILE::kLoaded);
      return true;
    }
    // References below the item are completed before its own sections are loaded.
    if (!self && !processHeaders(made, target, targetId, out, id)) {
      made->SetState(GSF_FILE::kLoaded);
      return false;
    }
    // A failed load leaves the item loading: a later reference to it is a cycle.
    if (!loadSections(made, target, targetId, false)) return false;
    made->SetState(GSF_FILE::kLoaded);
    return true;
  }
  if (existing->GetState() == GSF_FILE::kLoaded) {
    if (!item->AddReference(existing, directive.noShare, kind, directive.itemId)) {
      tell(vel::MSG_ERROR, "Item " + path + " too many references");
      return false;
    }
    return ok;
  }
  tell(vel::MSG_ERROR, "Item " + path + " cycle reference");
  return false;
}

// Collects the item's setup sections: first those of this document, then, through Include
// directives, those of the included sections. Other directives are left to processHeader. The
// included flag marks the sections that came through an include.
bool SYSTEM_ROOT::loadSections(GSF_FILE* item, GSF_DOCUMENT* document, const char* section, bool included) {
  // Entered with sections set to true, so a self reference can load its section while the headers
  // of the same pair are still on the stack.
  Processing entry(this, document, section, true);
  if (!entry.Entered()) return false;
  // An included file's text does not replace the item's own.
  if (!included) item->SetTextSection(document->FindTextSection(section));
  for (int n = 0; SETUP_SECTION* setup = document->GetSetupSection(n, section); ++n) {
    if (!item->AddSection(setup, included, false)) {
      tell(vel::MSG_ERROR, "Not enough memory / too may setup sections");
      return false;
    }
  }
  for (int n = 0; HEADER_SECTION* header = document->GetHeaderSection(n, section); ++n) {
    for (int d = 0; d < header->GetDirectiveCount(); ++d) {
      const HEADER_DIRECTIVE& directive = *header->GetDirective(d);
      if (directive.kind != HEADER_INCLUDE) continue;
      std::string name = directive.isFile ? BesideReferencing(directive.file, document->GetPath())
                                          : std::string(document->GetPath());
      GSF_DOCUMENT* from = directive.isFile ? findReferenced(name) : document;
      if (!from) {
        tell(vel::MSG_ERROR, "File " + name + " not found");
        return false;
      }
      if (!loadSections(item, from, directive.sectionName, true)) return false;
    }
  }
  return true;
}

}  // namespace gsf2
