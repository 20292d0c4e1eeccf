#pragma once

#include <QString>
#include <QTemporaryDir>
#include <expected>
#include <memory>

namespace wyndlark::platform {

// The simulated machine's root under a second name that a shell reads as plain text: a symbolic
// link to it in a private temporary folder, with a path of ASCII letters, digits and "/._-" only.
// The root is outside text, named by whoever made the machine (quotes, line breaks, "$(...)" and
// all), while jobs name the machine's tools inside the text of their "sh -c" scripts; pasted in
// there, the root would be read as shell. The link goes with the object.
class RootLink {
public:
    [[nodiscard]] static std::expected<RootLink, QString> make(const QString& root);

    RootLink(RootLink&&) noexcept = default;
    RootLink& operator=(RootLink&&) = delete;
    RootLink(const RootLink&) = delete;
    RootLink& operator=(const RootLink&) = delete;
    ~RootLink();

    // The root's second name: the link's path.
    [[nodiscard]] const QString& path() const { return m_path; }

private:
    RootLink(std::unique_ptr<QTemporaryDir> folder, QString path);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

} // namespace wyndlark::platform
