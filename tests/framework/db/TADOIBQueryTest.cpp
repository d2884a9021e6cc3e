#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>

#include "corvana/data/Error.h"
#include "corvana/db/DBGeral.h"
#include "corvana/db/DatabaseAddress.h"
#include "corvana/db/TADOIBQuery.h"
#include "support/TestDatabase.h"

namespace fs = std::filesystem;
using corvana::db::dtmDBGeral;
using corvana::db::TADOIBQuery;

// The host's connection over an SQLite file, or (label server-postgresql)
// over a PostgreSQL schema of its own, as a site's shared database.
class TADOIBQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (corvana::test::OnPostgres() && !corvana::test::PostgresMissing().empty())
            GTEST_SKIP() << corvana::test::PostgresMissing();
        dir = fs::temp_directory_path() / ("dbgeral-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        database = std::make_unique<corvana::test::TestDatabase>(dir.string(), "host.db");
        const char* script =
            "CREATE TABLE FILIAL(CDFILIAL TEXT PRIMARY KEY, NMFILIAL TEXT);"
            "INSERT INTO FILIAL VALUES('0002','Filial Centro'),"
            "('0001','Matriz Comercial de Eventos Especiais do Brasil Ltda');";
        if (corvana::test::OnPostgres()) {
            corvana::postgresql::Connect(database->Location(), {})->ExecuteScript(script);
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(database->Location().c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, script, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        dtmDBGeral().Open(database->Location());
    }
    void TearDown() override {
        dtmDBGeral().Close();
        database.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<corvana::test::TestDatabase> database;
};

TEST_F(TADOIBQueryTest, ParameterSelectsTheRowAndDeclaredFieldsCutTheText) {
    TADOIBQuery q(
        "SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL ORDER BY CDFILIAL");
    q.DataSet().AddField("CDFILIAL", corvana::FieldType::String, 4);
    q.DataSet().AddField("NMFILIAL", corvana::FieldType::String, 30);
    q.Close();
    q.ParamByName("P_CDFILIAL").SetAsString("0001");
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldByName("CDFILIAL").AsString(), "0001");
    EXPECT_EQ(q.FieldByName("NMFILIAL").AsString(), "Matriz Comercial de Eventos Es");

    q.Close();
    q.ParamByName("P_CDFILIAL").SetAsString("9999");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
}

TEST_F(TADOIBQueryTest, WithoutDeclaredFieldsTheColumnsBecomeFields) {
    TADOIBQuery q("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
    q.Open();
    ASSERT_EQ(q.DataSet().RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("CDFILIAL").AsString(), "0001");
    q.DataSet().Next();
    EXPECT_EQ(q.FieldByName("NMFILIAL").AsString(), "Filial Centro");
}

TEST_F(TADOIBQueryTest, FaultsGiveClearErrorsAndLeaveTheQueryClosed) {
    TADOIBQuery missingParam("SELECT * FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL");
    EXPECT_THROW(missingParam.Open(), corvana::Error);
    EXPECT_FALSE(missingParam.Active());

    TADOIBQuery badSql("SELECT * FROM NAO_EXISTE");
    try {
        badSql.Open();
        FAIL() << "no error";
    } catch (const corvana::Error& e) {
        // PostgreSQL names it as it folds it, in small letters.
        std::string text = e.what();
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(text.find("NAO_EXISTE"), std::string::npos) << e.what();
    }

    TADOIBQuery missingColumn("SELECT CDFILIAL FROM FILIAL");
    missingColumn.DataSet().AddField("NMFILIAL", corvana::FieldType::String, 30);
    EXPECT_THROW(missingColumn.Open(), corvana::Error);

    EXPECT_THROW(dtmDBGeral().Open((dir / "nao-existe.db").string()), corvana::Error);
    EXPECT_FALSE(dtmDBGeral().Connected());
}

TEST_F(TADOIBQueryTest, NoErrorTextShowsThePasswordOfADatabaseURL) {
    auto errorOf = [](const std::string& url) {
        try {
            dtmDBGeral().Open(url);
        } catch (const corvana::Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // Nothing listens on port 1.
    const std::string pg = errorOf("postgresql://evt:segredo@127.0.0.1:1/eventos");
    EXPECT_EQ(pg.rfind("Não foi possível abrir o banco de dados "
                       "'postgresql://evt:***@127.0.0.1:1/eventos': ",
                       0),
              0u)
        << pg;
    EXPECT_EQ(pg.find("segredo"), std::string::npos) << pg;
    const std::string other = errorOf("mysql://evt:segredo@banco/eventos?password=outro");
    EXPECT_NE(other.find("mysql://evt:***@banco/eventos?password=***"), std::string::npos) << other;

    using corvana::db::ShownLocation;
    EXPECT_EQ(ShownLocation("/srv/a:b@c/evt.db"), "/srv/a:b@c/evt.db");
    EXPECT_EQ(ShownLocation("postgresql://evt@banco/eventos"), "postgresql://evt@banco/eventos");
    EXPECT_EQ(ShownLocation("postgresql://banco/ev?user=evt&password=x&sslmode=require"),
              "postgresql://banco/ev?user=evt&password=***&sslmode=require");
    EXPECT_EQ(ShownLocation("sqlite:///srv/x@y:z/evt.db"), "sqlite:///srv/x@y:z/evt.db");
}
