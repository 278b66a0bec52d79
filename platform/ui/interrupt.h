#pragma once

// For a program that shows a GTK dialog on behalf of another: SIGINT and
// SIGTERM, and the other program ending, end the dialog.
namespace platform::ui {

// From now on SIGINT and SIGTERM, and the writer of the pipe on fd closing it
// (when fd is a pipe), close every window as its frame's close button does,
// and no modal loop starts after. Needs the GTK back end started.
void closeOnInterrupt(int fd);

}  // namespace platform::ui
