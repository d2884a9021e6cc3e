#include <gtest/gtest.h>

#include "corvana/data/Error.h"
#include "corvana/db/DatabaseAddress.h"

using corvana::db::Backend;
using corvana::db::ParseAddress;

// Every way the settings, the command line and the copy write a database
// reach the same backend and location; a scheme of no backend is refused
// without showing the password it carries.
TEST(DatabaseAddressTest, EachFormReachesItsBackend) {
    const std::pair<const char*, corvana::db::DatabaseAddress> cases[] = {
        {"/srv/eventos/evt.db", {Backend::Sqlite, "/srv/eventos/evt.db"}},
        {"dados/evt.db", {Backend::Sqlite, "dados/evt.db"}},
        {"sqlite:///srv/eventos/evt.db", {Backend::Sqlite, "/srv/eventos/evt.db"}},
        {"sqlite://dados/evt.db", {Backend::Sqlite, "dados/evt.db"}},
        {"sqlite:dados/evt.db", {Backend::Sqlite, "dados/evt.db"}},
        {"", {Backend::Sqlite, ""}},
        {"postgresql://evt@banco:5432/eventos?sslmode=require",
         {Backend::Postgresql, "postgresql://evt@banco:5432/eventos?sslmode=require"}},
        {"postgres://banco/eventos", {Backend::Postgresql, "postgres://banco/eventos"}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto address = ParseAddress(text);
        EXPECT_EQ(address.backend, expected.backend);
        EXPECT_EQ(address.location, expected.location);
    }
    try {
        ParseAddress("mysql://evt:segredo@banco/eventos");
        FAIL() << "mysql:// accepted";
    } catch (const corvana::Error& e) {
        EXPECT_STREQ(
            e.what(),
            "Endereço de banco de dados não reconhecido: 'mysql://evt:***@banco/eventos'.");
    }
}
