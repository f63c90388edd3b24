#pragma once

#include <memory>
#include <string>

#include "files/file_table.h"
#include "platform/host_files.h"
#include "strings/strings.h"

namespace kolla {

// Output files are named by the program, not typed by the user: errors
// about them spell them as the program shows them, in capitals.
std::string outputSubject(const String& name);

// What may become an output file, and how it is taken. Whoever can write to
// the directory chooses what lies under the name, at any moment: an
// existing file is opened without following a link, a new one created only
// where nothing stands. What the open leads to is refused with 75 when it is
// a file with other names, a block device, or another user's FIFO or
// device; with 70 when it is an open input of the table or a file that
// another run or program holds locked. A file or FIFO that belongs neither to the
// user nor to the directory's owner is refused with 75 in a sticky
// directory that others may write to, where anyone could have planted it
// for the user to fill. The name must still lead to the file held, and a
// file must still have that one name, when all that is checked: otherwise
// the name changed meanwhile, and it is taken once more from the start.
// Only a file that passes everything is emptied.
class OutputFilePolicy {
public:
    OutputFilePolicy(platform::HostFiles& host, const FileTable& table) : host_(host), table_(table) {}

    // The record of the output file under number, empty from now on. The
    // reserved device names are decided first: 54 for the keyboard, 244 for
    // the others. prepared is the name as every open hands it on.
    std::unique_ptr<FileRecord> open(FileNumber number, const String& name, const String& prepared);

private:
    struct OpenedName {
        platform::FileHandle handle;
        std::string path;
    };

    // An existing file opened or a new one created, never through a link.
    OpenedName openHandle(const String& prepared);
    // Whether the name still leads to the file held, with no other name;
    // raises why the file must not be used where its directory says so.
    bool nameStillLeadsTo(const std::string& path, const platform::FileStatus& held, const String& prepared);
    // Raises why the file of that status must not become an output file.
    void refuseUnsafeOutput(const platform::FileStatus& status, const String& prepared) const;
    // Raises why a file that another open keeps from writers was refused.
    [[noreturn]] void refuseFileOpenElsewhere(const std::string& path, const String& prepared,
        const platform::SystemError& error);
    // The lock comes before the file is emptied, so that a second run never
    // cuts the report of a first one short.
    void lock(platform::FileHandle handle, const String& prepared);

    platform::HostFiles& host_;
    const FileTable& table_;
};

}  // namespace kolla
