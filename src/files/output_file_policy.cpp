#include "files/output_file_policy.h"

#include "errors/run_time_error.h"
#include "files/file_names.h"
#include "files/file_opening.h"
#include "files/file_record.h"
#include "files/system_errors.h"

namespace kolla {

namespace {

// Why a report file that is also an open input is refused.
constexpr const char* inputCause = "one of the input files, not overwritten";
// Why a name that leads elsewhere at every look is refused.
constexpr const char* changingNameCause = "its name keeps changing, not used";

}  // namespace

std::string outputSubject(const String& name)
{
    return upperCase(name);
}

std::unique_ptr<FileRecord> OutputFilePolicy::open(FileNumber number, const String& name, const String& prepared)
{
    auto record = std::make_unique<FileRecord>();
    record->number = number;
    record->forOutput = true;
    record->subject = outputSubject(name);
    switch (reservedDeviceOf(prepared)) {
    case ReservedDevice::keyboard:
        raiseError(errors::badFileMode);
    case ReservedDevice::outputOnly:
    case ReservedDevice::printer:
    case ReservedDevice::serialPort:
        // No printer, screen or null device is reached through a file.
        raiseError(errors::featureUnavailable);
    case ReservedDevice::none:
        break;
    }

    for (int lookup = 0; lookup < 2; ++lookup) {
        const OpenedName opened = openHandle(prepared);
        HandleGuard guard{host_, opened.handle};
        const auto status = host_.status(opened.handle);
        if (!status)
            raiseSystemError(status.error());
        refuseUnsafeOutput(*status, prepared);
        if (status->type == platform::FileType::regularFile)
            lock(opened.handle, prepared);
        if (!nameStillLeadsTo(opened.path, *status, prepared))
            continue;
        record->handle = opened.handle;
        record->deviceInformation = askDeviceInformation(host_, *record);
        if ((record->deviceInformation & platform::characterDeviceBit) != 0)
            record->kind = FileKind::characterDevice;
        // A report file always starts empty.
        if (const auto moved = host_.seek(opened.handle, 0); !moved)
            raiseSystemError(moved.error());
        if (const auto cut = host_.setEndOfFile(opened.handle); !cut)
            raiseSystemError(cut.error());
        guard.release();
        return record;
    }
    raiseError(errors::accessDenied, std::string{prepared}, changingNameCause);
}

bool OutputFilePolicy::nameStillLeadsTo(const std::string& path, const platform::FileStatus& held,
    const String& prepared)
{
    // Devices are shared and keep nothing written to them. A file's other
    // names would see its bytes go; a FIFO or a file that someone else
    // planted would hand the report to them.
    if (held.type != platform::FileType::regularFile && held.type != platform::FileType::fifo)
        return true;
    const auto named = host_.statusOfName(path);
    if (!named || named->volume != held.volume || named->index != held.index)
        return false;
    if (named->linkCount > 1)
        return false;
    if (named->inSharedStickyDirectory && !named->ownedByUserOrDirectoryOwner)
        raiseError(errors::accessDenied, std::string{prepared},
            "a file of another user in a sticky directory, not used");
    return true;
}

OutputFilePolicy::OpenedName OutputFilePolicy::openHandle(const String& prepared)
{
    // A name that appears at the creation is looked up once more, so that
    // no link planted after the lookup is followed either.
    for (int lookup = 0; lookup < 2; ++lookup) {
        // The program's own name for the file is ASCII in every set.
        const std::string path = hostPath(host_, platform::codePage437CodeSet(), prepared, prepared);
        const auto opened = host_.openForOutput(path);
        if (opened)
            return {*opened, path};
        if (opened.error().symbolicLink)
            raiseError(runTimeCodeOfDosError(opened.error().dosError), std::string{prepared},
                "a symbolic link, not used");
        if (opened.error().dosError == dos::sharingViolation)
            refuseFileOpenElsewhere(path, prepared, opened.error());
        if (runTimeCodeOfDosError(opened.error().dosError) != errors::fileNotFound)
            raiseSystemError(opened.error());
        const auto created = host_.createNew(path);
        if (created)
            return {*created, path};
        if (created.error().dosError != dos::fileExists)
            raiseSystemError(created.error());
    }
    raiseError(errors::accessDenied, std::string{prepared}, changingNameCause);
}

void OutputFilePolicy::lock(platform::FileHandle handle, const String& prepared)
{
    const auto locked = host_.lockExclusively(handle);
    if (locked)
        return;
    if (locked.error().dosError == dos::lockViolation)
        raiseError(runTimeCodeOfDosError(locked.error().dosError), std::string{prepared},
            "another run or program has locked the file");
    raiseSystemError(locked.error());
}

void OutputFilePolicy::refuseFileOpenElsewhere(const std::string& path, const String& prepared,
    const platform::SystemError& error)
{
    // Where the host's opens keep other writers out, the inputs refuse the
    // report file before its status can be asked. Every open shares
    // reading, so a look at the file tells an input of this run from a file
    // that another run or program holds.
    if (const auto reading = host_.openForReading(path)) {
        const HandleGuard guard{host_, *reading};
        if (const auto status = host_.status(*reading); status && table_.holdsAsInput(*status))
            raiseError(errors::writeProtectedOrLocked, std::string{prepared}, inputCause);
    }
    raiseError(runTimeCodeOfDosError(error.dosError), std::string{prepared},
        "another run or program has the file open");
}

void OutputFilePolicy::refuseUnsafeOutput(const platform::FileStatus& status, const String& prepared) const
{
    // An input emptied under its reader would then be read back as the
    // program writes it, each line read giving more to read, until the disk
    // is full. Devices may be shared.
    if (status.type != platform::FileType::characterDevice && table_.holdsAsInput(status))
        raiseError(errors::writeProtectedOrLocked, std::string{prepared}, inputCause);
    const char* cause = nullptr;
    switch (status.type) {
    case platform::FileType::regularFile:
        // Another name of the file may lie anywhere on its file system.
        if (status.linkCount > 1)
            cause = "a file with more than one name (hard link), not used";
        break;
    case platform::FileType::blockDevice:
        cause = "a block device, not used";
        break;
    case platform::FileType::fifo:
        // Whoever made a FIFO in the directory could read the report from it.
        if (!status.ownedByUserOrAdministrator)
            cause = "a FIFO of another user, not used";
        break;
    case platform::FileType::characterDevice:
        if (!status.ownedByUserOrAdministrator)
            cause = "a device of another user, not used";
        break;
    case platform::FileType::directory:
    case platform::FileType::other:
        cause = "not a file, not used";
        break;
    }
    if (cause != nullptr)
        raiseError(errors::accessDenied, std::string{prepared}, cause);
}

}  // namespace kolla
