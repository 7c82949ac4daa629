#pragma once

#include <string>

class Tdm;
class IScreenCursor;

// The runtime's date formats as an opening found them; empty at the start of a run.
struct TSavedDateFormats {
    std::string ShortDateFormat, LongDateFormat;
};

// Brings the host database into the state a run needs: commits what an earlier run left
// active (its lookups are closed first), names the database path
// (the database-file field's text as a UTF-8 path, or host:path), attaches unless attached to
// that name already, starts the run's transaction, then saves the date formats into saved,
// sets both to "yyyy-MM-dd" and the decimal separator to ".". A connection open on another
// name is closed first, so that the run imports into the database it names. The cursor is
// the hourglass meanwhile and the default arrow afterwards, also on failure. Raises
// EIBClientError or EIBInterBaseError; the formats stay as they were then.
void GDBOpenDatabase(Tdm& dm, IScreenCursor& cursor, TSavedDateFormats& saved, const std::string& path);

// At a run's not-found exits: commits an active transaction, closes the connection and puts
// back each saved date format that is not empty. Cursor as above. Raises EIBInterBaseError;
// the formats are then not put back.
void GDBCloseDatabase(Tdm& dm, IScreenCursor& cursor, const TSavedDateFormats& saved);
