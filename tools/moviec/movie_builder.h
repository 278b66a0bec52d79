#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/swf/charaster.h"
#include "gui/swf/records.h"
#include "tools/datafile/data_file_writer.h"
#include "tools/moviec/movie_source.h"

// A described movie as the player's records in memory, and the data file of
// one image block that holds them. Characters own their blocks as the
// player's kinds do; the frames, display lists, transforms, nodes and texts
// belong to the built movie.
namespace moviec {

class BuiltMovie {
 public:
  BuiltMovie() = default;
  BuiltMovie(const BuiltMovie&) = delete;
  BuiltMovie& operator=(const BuiltMovie&) = delete;

  swf::FlashInstanceCreationData root;
  std::vector<std::unique_ptr<swf::Movie>> movies;
  std::vector<std::unique_ptr<swf::Shape>> shapes;
  std::vector<std::unique_ptr<swf::Text>> texts;
  std::deque<std::vector<swf::Frame>> frameArrays;
  std::deque<swf::RenderChar> entries;
  std::deque<swf::Matrix> matrices;
  std::deque<swf::ColorTransform> colorTransforms;
  std::deque<swf::FlashInstanceCreationData> nodes;
  std::deque<swf::MovieControllerData> controllers;
  std::deque<std::string> strings;
  // The texture handles, empty here, and the names their slots take.
  std::vector<tools::datafile::Handle> textures;
};

// False, with the reasons, when the description does not make a movie: an
// unknown or missing id, a movie that contains itself, no root.
bool buildMovie(const MovieSource& source, BuiltMovie* out, Problems* problems);

// The movie's image block under the name (as a rule "dswf/NAME.dswf"), its
// texture slots referring to the texture names.
bool movieBlock(const BuiltMovie& movie, const std::string& blockName, tools::datafile::Block* out,
                std::string* error);

// The bytes of a data file holding the movie's block alone.
bool movieFile(const BuiltMovie& movie, const std::string& blockName, std::vector<std::uint8_t>* out,
               std::string* error);

// The scene form, for a level's flash viewer: the bytes of a "FlashMovie"
// section holding the movie as a stream-form image, and of the "FlashViewer"
// section that follows it, whose one slot (at byte slotAt) takes the movie
// section's reference (sbfpack's ref=). A scene has no data-file slots, so a
// movie that names textures has no scene form.
struct ViewerSections {
  std::vector<std::uint8_t> movie;
  std::vector<std::uint8_t> viewer;
  std::uint32_t slotAt = 0;
};
bool viewerSections(const BuiltMovie& movie, ViewerSections* out, std::string* error);

}  // namespace moviec
