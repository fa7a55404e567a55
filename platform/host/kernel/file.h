// Files of the phone's file system, kept in the program's working directory on the host.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/host/kernel/handle_table.h"

namespace host {

class FileObject final : public KernelObject {
public:
    FileObject(int descriptor, std::string name, std::uint32_t access, std::uint32_t shareMode,
               std::uint64_t device, std::uint64_t inode);
    ~FileObject() override;
    Kind GetKind() const override { return Kind::File; }
    void OnClose() override;

    int Descriptor() const { return descriptor_; }
    const std::string& Name() const { return name_; }
    std::uint32_t Access() const { return access_; }
    std::mutex& IoLock() { return ioLock_; }

private:
    friend class ShareTable;
    int descriptor_;
    const std::string name_;
    const std::uint32_t access_;
    const std::uint32_t shareMode_;
    const std::uint64_t device_;
    const std::uint64_t inode_;
    std::mutex ioLock_; // one read, write or seek at a time on this handle
};

// The phone's path as a host path: backslashes become slashes and the phone's root is the
// working directory.
std::string HostPath(const std::wstring& phonePath);

} // namespace host
