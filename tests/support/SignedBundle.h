#pragma once

#include "platform/CodeSignature.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace wyndlark::testkit {

// Lays out a bundle at `bundle` whose main executable is a copy of `executable` (named
// `name` in Contents/MacOS) with the bundle identifier `identifier`. Returns an error text, or an
// empty one on success.
[[nodiscard]] QString makeBundle(const QString& bundle, const QString& executable,
                                 const QString& identifier, const QString& name);

// Signs code through the codesign stand-in, as the build signs the application.
[[nodiscard]] QString signCode(const QString& path, const QString& identity,
                               const QString& identifier = {});

// Writes the version, the build and the update feed's settings (its address and `key`) into the
// bundle's information, then signs the bundle again by `identity`, so that it checks for updates as
// a published copy does. Returns an error text, or an empty one on success.
[[nodiscard]] QString configureForUpdates(const QString& bundle, const QString& version,
                                          const QString& build, const QString& key,
                                          const QString& identity, const QString& identifier = {});

// Changes the bundle's seal by hand, as anyone who can write the bundle can. Returns an error text,
// or an empty one on success.
[[nodiscard]] QString editSeal(const QString& bundle,
                               const std::function<void(platform::CodeSignature&)>& edit);

// Sets CFBundleExecutable to `name` and writes the new information's digest into the seal by
// hand, as anyone can. Returns an error text, or an empty one on success.
[[nodiscard]] QString nameExecutableByHand(const QString& bundle, const QString& name);

// Puts a symbolic link to `target` at `inside` (a path in the bundle; a file or folder there goes)
// and seals the bundle again as its signer seals a link: by the path it names, with nothing of
// what it points to. Returns an error text, or an empty one on success.
[[nodiscard]] QString linkOut(const QString& bundle, const QString& inside, const QString& target);

// What in the bundle (the bundle itself included, links left out) its group or others may
// write, as "<path relative to the bundle's folder> <mode in octal>".
[[nodiscard]] QStringList writableByOthers(const QString& bundle);

// The Developer ID identity of a team.
[[nodiscard]] QString developerIdentity(const QString& team);

// Signs this test process's executable as the application, for tests in which it calls the
// daemon or answers in its place and must satisfy the application's requirement.
[[nodiscard]] QString signThisProcessAsApp();

} // namespace wyndlark::testkit
