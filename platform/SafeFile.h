#pragma once

// The safe replace: a new file is written where no one can see it, and takes the place of
// the file at its name only when it is complete, whole and at once, so that nothing a
// reader finds there is ever partial and a failure leaves the old file as it was.
//
// Its steps, each with its rule: where the new file is made (beside the target, with no
// name where the file system allows), which symbolic links lead to the target (the
// kernel's rule for shared folders), what it keeps of the old file (owner, group,
// permissions), how far ahead its blocks are reserved and given back, and how it is put in
// place (synced, committed by name, its folder synced). Nothing here throws: failures come
// back as return values, with errno the system's reason.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

// What the safe replace found at a name it refused, beyond what errno says: what stands
// there, or which rule refused it, for a front end to say in its own words.
struct Refusal {
    enum class Reason : std::uint8_t {
        None,  // errno says it all
        // No regular file stands at the name (EINVAL) but one of these.
        CharacterDevice,
        BlockDevice,
        Socket,
        Fifo,
        // A descriptor's name (/dev/fd/N) whose file has been deleted (ENOENT).
        Deleted,
        // A symbolic link in a sticky, world-writable folder that neither the user nor the
        // folder's owner made, which the kernel's rule does not follow (EPERM).
        SharedLink,
        // The folder the new file is made in cannot be written (EACCES).
        FolderNotWritable,
        // A folder in a sticky, world-writable folder that another user owns (neither the
        // user nor root), chosen to receive new files (EPERM): whoever owns it may put
        // links there at the names about to be written, which the kernel's rule does not
        // cover outside the shared folder itself.
        SharedFolder,
    };
    Reason reason = Reason::None;
    // For FolderNotWritable: the folder, and whether a file stands at the name already.
    std::string folder;
    bool replacing = false;
};

// Whether `folder`, existing, may receive the new files of SafeFile::Create: none of the
// symbolic links on its path refused by the shared-folder rule (SharedLink), and it is not
// another user's folder in a shared one (SharedFolder). Reason::None when it may.
Refusal::Reason SharedFolderProblem(const std::string& folder);

class SafeFile {
  public:
    // A new file to take the place of the file at `path`, following a symbolic link to
    // the file it names; until Commit any file at `path` is untouched. Null on failure:
    // EISDIR for a folder, EINVAL for anything else that is not a regular file, EPERM for
    // a link the shared-folder rule does not follow, ENOENT for a descriptor's name whose
    // file has none. `sync` off puts the file in place without waiting for the disk.
    static std::unique_ptr<SafeFile> Create(const char* path, bool sync);
    // Why the latest Create in this thread refused its name, kept beside errno as errno is.
    static Refusal LastRefusal();
    // Not committed: the new file is thrown away and leaves nothing behind. errno stays
    // as it was, so that a caller's reason survives the clean-up.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Read and written by the caller, at any offset.
    int Descriptor() const { return fd; }

    // Before a write that reaches `end`: reserves the file's blocks ahead of it, in steps.
    // Reserving only helps; where it fails the writes go on without it. Whether every
    // block up to `end` is reserved.
    bool Reserve(std::int64_t end);
    // After the writes have reached `end`: a file to be synced has what was written sent
    // to the disk in steps, so that the sync at the end does not wait for all of it.
    void Written(std::int64_t end);

    enum class Placed : std::uint8_t {
        Durable,
        // In place, its data on the disk, but its folder could not be synced: after a
        // machine crash or power cut the name may still lead to the old file, or none.
        NotDurable,
        // Not put in place; the new file is gone and the old one stays.
        Failed
    };
    // Makes the file, `size` bytes long as written, ready to be put in place: what was
    // reserved past its end given back, its data on the disk when syncing. Commit does
    // this too; done first, it lets several files be made whole before any takes its name.
    bool Complete(std::int64_t size);
    // Puts the file, `size` bytes long as written, in place of the file at its name.
    Placed Commit(std::int64_t size);
    // Puts files, each Complete, in place as one set, as nearly at once as names allow:
    // those that replace a file are first linked in beside it under a temporary name, then
    // all take their names one system call after another, and only then are their folders
    // synced. A kill meanwhile can still leave the set part old, part new, and temporary
    // names: no system call renames several names at once. Those not put in place are
    // thrown away, and the files at their names stay.
    struct SetPlaced {
        // The files before this one are in place.
        std::size_t placed = 0;
        // The one that failed, errno its reason; the count when none did.
        std::size_t failed = 0;
        // The folders of those in place were synced; where not, and none failed, errno says
        // why.
        bool durable = true;
    };
    static SetPlaced CommitSet(std::span<SafeFile* const> files);

  private:
    SafeFile() = default;
    static std::unique_ptr<SafeFile> Open(const char* path, bool sync);
    bool CreateBeside(mode_t mode);
    bool GiveBackReserve(std::int64_t size) const;
    bool SyncData() const;
    bool LinkBeside();
    bool NameBeside();
    bool Link();
    bool SyncFolder() const;
    // Closes and removes the new file, errno kept.
    void Discard();

    int fd = -1;
    bool sync = true;
    std::string target;
    // The name the file has meanwhile when its file system cannot hold one with none, or
    // while it is linked in before the rename that swaps it in.
    std::string tempPath;
    // How far reservations have reached, or were tried.
    off_t reserved = 0;
    bool reserving = true;
    // How far a synced file's data has been sent to the disk, or was tried.
    off_t sent = 0;
    bool sending = true;
    // Complete has run: the data is on the disk once, not twice.
    bool complete = false;
};

}  // namespace platform
