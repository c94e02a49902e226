#pragma once
// Music claims as the kernel keeps the socket names: one table of claims by
// menu folder, which the launchers of a test share when they stand for
// processes started from one menu.

#include "platform/MusicClaim.h"

#include <map>
#include <optional>
#include <string>

namespace qvz::testing {

// Which claim holds each menu folder's music.
using ClaimTable = std::map<std::string, const platform::MusicClaim*>;

class FakeMusicClaim final : public platform::MusicClaim {
public:
    explicit FakeMusicClaim(ClaimTable& table)
        : m_table(&table)
    {
    }
    // As the process ends, so does its claim.
    ~FakeMusicClaim() override { release(); }

    // Stands for another process of the same menu from now on.
    void shareWith(ClaimTable& table)
    {
        release();
        m_table = &table;
    }

    bool take(const std::string& menuFolder) override
    {
        if (held())
            return true;
        auto [entry, added] = m_table->try_emplace(menuFolder, this);
        if (added)
            m_folder = menuFolder;
        return added;
    }
    void release() override
    {
        if (held())
            m_table->erase(*m_folder);
        m_folder.reset();
    }

    bool held() const { return m_folder.has_value(); }

private:
    ClaimTable* m_table;
    std::optional<std::string> m_folder;
};

}
