#include "DatabaseOpening.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"

namespace {

constexpr const char* kRunDateFormat = "yyyy-MM-dd";

// Hourglass while it lives, the default arrow when it ends; the earlier shape is not restored.
class THourglass {
public:
    explicit THourglass(IScreenCursor& cursor) : m_cursor(cursor) { m_cursor.SetHourglass(); }
    ~THourglass() { m_cursor.SetDefault(); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    IScreenCursor& m_cursor;
};

} // namespace

void GDBOpenDatabase(Tdm& dm, IScreenCursor& cursor, TSavedDateFormats& saved, const std::string& path)
{
    THourglass hourglass(cursor);
    // A run commits its rows when it ends, so a transaction found here is one whose end
    // failed or was skipped: whatever it holds is committed, never dropped without a word. A
    // failed commit leaves it active, and the next opening or the program's end tries again.
    if (dm.dbMain.Connected() && dm.traMain.Active())
        dm.traMain.Commit();
    if (path != dm.dbMain.DatabaseName())
        dm.dbMain.Close();
    dm.dbMain.SetDatabaseName(path);
    dm.dbMain.Open();
    dm.traMain.StartTransaction();

    TFormatSettings& settings = FormatSettings();
    saved.ShortDateFormat = settings.ShortDateFormat;
    saved.LongDateFormat = settings.LongDateFormat;
    settings.ShortDateFormat = kRunDateFormat;
    settings.LongDateFormat = kRunDateFormat;
    settings.DecimalSeparator = '.';
}

void GDBCloseDatabase(Tdm& dm, IScreenCursor& cursor, const TSavedDateFormats& saved)
{
    THourglass hourglass(cursor);
    if (dm.traMain.Active())
        dm.traMain.Commit();
    dm.dbMain.Close();

    TFormatSettings& settings = FormatSettings();
    if (!saved.ShortDateFormat.empty())
        settings.ShortDateFormat = saved.ShortDateFormat;
    if (!saved.LongDateFormat.empty())
        settings.LongDateFormat = saved.LongDateFormat;
}
