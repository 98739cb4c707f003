// The settings file from outside bytes: every key read, written back, and read again to the
// same options.
#include "app/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    qg::TIniFile ini = qg::TIniFile::FromBytes(bytes);
    qg::TAppSettings s;
    qg::LoadSettings(ini, s);
    s.RecentFiles.clear(); // saving asks the file system whether they exist
    qg::StoreSettings(ini, s);
    (void)qg::ReadWarningPassVisible(QString());

    qg::TAppSettings back;
    qg::LoadSettings(qg::TIniFile::FromBytes(ini.ToBytes()), back);
    if (!(back.Options == s.Options) || back.Columns != s.Columns || back.SortColumn != s.SortColumn ||
        back.LastTabIndex != s.LastTabIndex || back.CmdHidePasswords != s.CmdHidePasswords)
        std::abort();
    return 0;
}
