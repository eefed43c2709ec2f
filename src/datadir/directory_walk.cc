#include "datadir/directory_walk.h"

#include <utility>

#include "datadir/directory_listing.h"
#include "datadir/file_status.h"
#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

constexpr std::string_view kOpenOperation =
    "recursive_directory_iterator::recursive_directory_iterator";
constexpr std::string_view kAdvanceOperation = "recursive_directory_iterator::operator++";

using Visit = std::function<void(const std::string&, const ListedEntry&)>;
using OnFault = std::function<void(const CheckError&)>;
using MakeRoom = std::function<bool()>;

// The listing of `path`, read again once when it fails for want of what
// `makeRoom` may give back.
Listing listMakingRoom(const std::string& path, const MakeRoom* makeRoom) {
  Listing listing = listDirectory(path);
  if ((isShortage(listing.openError) || isShortage(listing.readError)) && makeRoom != nullptr &&
      *makeRoom && (*makeRoom)()) {
    listing = listDirectory(path);
  }
  return listing;
}

// Raises `fault`, or hands it to `onFault` when there is one.
void walkFault(const OnFault* onFault, CheckError fault) {
  if (onFault == nullptr) {
    throw std::move(fault);
  }
  (*onFault)(fault);
}

// Visits the entries read, as far as they go; a read that failed part-way
// then fails the walk's advance, as a directory that cannot be opened does.
void walkListing(const std::string& directory, const Listing& listing, const Visit& visit,
                 const OnFault* onFault, const MakeRoom* makeRoom) {
  for (const ListedEntry& entry : listing.entries) {
    const std::string path = joinPath(directory, entry.name);
    visit(path, entry);
    if (entry.isDirectory) {
      const Listing inside = listMakingRoom(path, makeRoom);
      if (inside.openError != 0) {
        walkFault(onFault, CheckError(faults::fileSystem(kAdvanceOperation, inside.openError),
                                      FaultCode::FileSystem));
        continue;
      }
      walkListing(path, inside, visit, onFault, makeRoom);
    }
  }
  if (listing.readError != 0) {
    walkFault(onFault, CheckError(faults::fileSystem(kAdvanceOperation, listing.readError),
                                  FaultCode::FileSystem));
  }
}

void walkFrom(const std::string& root, const Visit& visit, const OnFault* onFault,
              const MakeRoom* makeRoom) {
  const Listing listing = listMakingRoom(root, makeRoom);
  if (listing.openError != 0) {
    walkFault(onFault,
              CheckError(FaultCode::FileSystem,
                         faults::fileSystem(kOpenOperation, listing.openError, root), root));
    return;
  }
  walkListing(root, listing, visit, onFault, makeRoom);
}

}  // namespace

void walkDirectory(const std::string& root, const Visit& visit, const MakeRoom& makeRoom) {
  walkFrom(root, visit, nullptr, &makeRoom);
}

void walkDirectory(const std::string& root, const Visit& visit, const OnFault& onFault,
                   const MakeRoom& makeRoom) {
  walkFrom(root, visit, &onFault, &makeRoom);
}

}  // namespace dfn
