#pragma once
// What the data layer tells of failed writes of the saved data, and its check of the game
// database at start-up.

#include <exception>
#include <functional>

namespace morvast::db {

// Listeners called with the error of every flush or commit of the saved data that fails,
// before it is raised, and with a null error after every commit that wrote something (on the
// thread that flushed or committed, under `sd_lock()`); they stay for the rest of the run,
// whichever session is open.
void onWriteFailure(std::function<void(std::exception_ptr)> listener);
// Whether `error` is the very error of a failed flush or commit that the listeners were told of
// (the last one of them).
bool isReportedWriteFailure(const std::exception_ptr& error);
// The system's error (errno) behind `error`, the last failure the listeners were told of, when
// it was a file that could not be read, written or opened (a full disk, the file-size limit);
// 0 for any other error.
int systemErrorOf(const std::exception_ptr& error);

// Raises GameDatabaseMissing when the open game database is not one (an empty, foreign or
// damaged file): every table of `gamedata_meta` must be there.
void checkGameDatabase();

}  // namespace morvast::db
