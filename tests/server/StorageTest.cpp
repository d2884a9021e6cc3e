// The storage layer: opening and migrating database files, refusing what it
// cannot open, transactions, pooled connections, and the demonstration data.
#include <gmock/gmock.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "ListConvTestSupport.h"
#include "corvana/postgresql/Postgresql.h"
#include "rdm/RdmListConv.h"
#include "storage/DemoData.h"
#include "storage/NameFold.h"
#include "storage/Schema.h"

using namespace listconv_test;
using namespace evt::server::storage;

namespace {

std::string OpenError(const std::string& location) {
    try {
        Database::Open(location);
    } catch (const corvana::Error& e) {
        return e.what();
    }
    return {};
}

std::string Text(Database& database, const std::string& sql) {
    auto connection = database.Acquire();
    auto st = connection->Prepare(sql);
    return st->Step() ? st->Text(0) : std::string();
}

// The first column of every row, joined by `separator` (group_concat is
// SQLite's, string_agg PostgreSQL's).
std::string Joined(Database& database, const std::string& sql, const std::string& separator) {
    auto connection = database.Acquire();
    auto st = connection->Prepare(sql);
    std::string text;
    for (bool first = true; st->Step(); first = false)
        text += (first ? "" : separator) + st->Text(0);
    return text;
}

bool ValidCpf(const std::string& s) {
    if (s.size() != 11 || s.find_first_not_of(s[0]) == std::string::npos) return false;
    for (std::size_t n : {9u, 10u}) {
        int sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += (s[i] - '0') * static_cast<int>(n + 1 - i);
        if (sum * 10 % 11 % 10 != s[n] - '0') return false;
    }
    return true;
}

bool ValidCnpj(const std::string& s) {
    const int weights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    if (s.size() != 14) return false;
    for (std::size_t n : {12u, 13u}) {
        int sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += (s[i] - '0') * weights[i + 13 - n];
        if ((sum % 11 < 2 ? 0 : 11 - sum % 11) != s[n] - '0') return false;
    }
    return true;
}

}  // namespace

class StorageTest : public ListConvTest {};

TEST_F(StorageTest, FileIsMigratedOnceAndReopenedWithItsData) {
    EXPECT_EQ(db->Acquire()->SchemaVersion(), CurrentSchemaVersion());
    StopServer();
    db.reset();
    // The migrations do not run twice.
    db = Database::Open(corvana::test::OnPostgres() ? dbPath : "sqlite://" + dbPath);
    EXPECT_EQ(db->Acquire()->SchemaVersion(), CurrentSchemaVersion());
    // What the desktop host reads over its own connection.
    EXPECT_EQ(Joined(*db, "SELECT CDFILIAL || NMFILIAL FROM FILIAL ORDER BY CDFILIAL", ","),
              "0001Matriz,0002Filial Centro");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ORCAEVENTOSEQ"), 5);
}

TEST_F(StorageTest, WhatCannotBeOpenedIsRefusedClearly) {
    db->Acquire()->SetSchemaVersion(CurrentSchemaVersion() + 1);
    StopServer();
    db.reset();
    const std::string newer = OpenError(dbPath);
    EXPECT_NE(newer.find("mais nova"), std::string::npos) << newer;
    EXPECT_NE(newer.find(dbPath), std::string::npos) << newer;

    // Nothing listens on port 1; the password is in no message.
    const std::string pg = OpenError("postgresql://evt:segredo@127.0.0.1:1/eventos");
    EXPECT_EQ(pg.rfind("Não foi possível abrir o banco de dados "
                       "'postgresql://evt:***@127.0.0.1:1/eventos': ",
                       0),
              0u)
        << pg;
    EXPECT_EQ(pg.find("segredo"), std::string::npos);
    EXPECT_NE(pg.find(kUnavailableText), std::string::npos) << pg;  // before libpq's detail
    const std::string other = OpenError("mysql://evt:segredo@banco/eventos");
    EXPECT_NE(other.find("não reconhecido: 'mysql://evt:***@banco/eventos'"), std::string::npos)
        << other;
    EXPECT_NE(OpenError(":memory:"), "");
    EXPECT_NE(OpenError(dir + "/nao/existe/evt.db").find("Não foi possível abrir"),
              std::string::npos);
    std::ofstream(dir + "/lixo.db") << std::string(4096, 'x');
    EXPECT_NE(OpenError(dir + "/lixo.db").find("Não foi possível abrir"), std::string::npos);
}

TEST_F(StorageTest, RefusedWriteLeavesWhatWasThere) {
    auto connection = db->Acquire();
    auto failure = [&](std::initializer_list<std::string> sqls) {
        try {
            Transaction tx(*connection);
            connection->Prepare("INSERT INTO FILIAL VALUES ('0009', 'Nova')")->Execute();
            for (const std::string& sql : sqls) connection->Prepare(sql)->Execute();
            tx.Commit();
        } catch (const DatabaseError& e) {
            return e.kind();
        }
        return DatabaseError::Kind::Other;
    };
    EXPECT_EQ(failure({"INSERT INTO FILIAL VALUES ('0001', 'Repetida')"}),
              DatabaseError::Kind::Unique);
    EXPECT_EQ(failure({"INSERT INTO FILIAL VALUES ('00011', 'Longa')"}),
              DatabaseError::Kind::Check);
    EXPECT_EQ(failure({"INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO) VALUES ('0077', '1')"}),
              DatabaseError::Kind::ForeignKey);
    // A guest belongs to a budget sequence, however it is written: several
    // rows with one of a missing list, a guest moved to one, a sequence
    // deleted or renumbered under its guests (0001/0000000001/02 has no
    // other table pointing at it).
    const std::string guest =
        "INSERT INTO LISTACONVOREV (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRLISTACONVOREV, "
        "NMLISTACONVOREV, NMCHAVE) VALUES ('0001', '0000000001', '02', '00001', 'Ana', 'ana')";
    const std::string sequence =
        " WHERE NRORCAEVENTO = '0000000001' AND NRSEQORCAEVE = '02' AND CDFILIAL = '0001'";
    EXPECT_EQ(failure({guest + ", ('0001', '0000000001', '07', '00002', 'Bia', 'bia')"}),
              DatabaseError::Kind::ForeignKey);
    EXPECT_EQ(failure({guest, "UPDATE LISTACONVOREV SET NRSEQORCAEVE = '07'" + sequence}),
              DatabaseError::Kind::ForeignKey);
    EXPECT_EQ(failure({guest, "DELETE FROM ORCAEVENTOSEQ" + sequence}),
              DatabaseError::Kind::ForeignKey);
    EXPECT_EQ(failure({guest, "UPDATE ORCAEVENTOSEQ SET NRSEQORCAEVE = '07'" + sequence}),
              DatabaseError::Kind::ForeignKey);
    EXPECT_FALSE(connection->InTransaction());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FILIAL"), 2);
}

// The database holds every stored text of the guest record to the record's
// size: a field added to the record without its check in the schema fails
// here.
TEST_F(StorageTest, TheSchemaHoldsEveryTextOfTheGuestRecordToItsSize) {
    AddGuests({NewGuest(kList, "Ana Silva")});
    checkListsAtEnd = false;  // values written past the server, keys left as they were
    auto connection = db->Acquire();
    int checked = 0;
    for (const evt::guestrecord::Field& f : evt::guestrecord::kFields) {
        if (f.origin != evt::guestrecord::Origin::Guest || f.type != FieldType::String) continue;
        SCOPED_TRACE(std::string(f.name));
        const std::string set = "UPDATE LISTACONVOREV SET " + std::string(f.name) + " = ?";
        const auto size = static_cast<std::size_t>(f.size);
        EXPECT_NO_THROW(connection->Prepare(set)->BindAll(std::string(size, 'x')).Execute());
        try {
            connection->Prepare(set)->BindAll(std::string(size + 1, 'x')).Execute();
            ADD_FAILURE() << "a text past the record's size was stored";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), DatabaseError::Kind::Check);
        }
        ++checked;
    }
    EXPECT_GE(checked, 13);
}

TEST_F(StorageTest, EveryPooledConnectionIsDurable) {
    auto a = db->Acquire();
    auto b = db->Acquire();
    for (Connection* c : {&*a, &*b}) {
        auto pragma = [&](const char* sql) {
            auto st = c->Prepare(sql);
            return st->Step() ? st->Text(0) : std::string();
        };
        if (corvana::test::OnPostgres()) {
            EXPECT_EQ(pragma("SHOW lock_timeout"), "5s");
            EXPECT_EQ(pragma("SHOW client_encoding"), "UTF8");
            continue;
        }
        EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(pragma("PRAGMA synchronous"), "2");  // FULL: a commit is on disk
        EXPECT_EQ(pragma("PRAGMA foreign_keys"), "1");
        EXPECT_EQ(pragma("PRAGMA busy_timeout"), "5000");
    }
    // One statement text in use twice at once on a connection.
    std::string pairs;
    const char* sql = "SELECT CDFILIAL FROM FILIAL ORDER BY 1";
    for (auto outer = a->Prepare(sql); outer->Step();)
        for (auto inner = a->Prepare(sql); inner->Step();)
            pairs += outer->Text(0) + inner->Text(0) + " ";
    EXPECT_EQ(pairs, "00010001 00010002 00020001 00020002 ");
}

// A commit that leaves the log long is copied into the database file by a
// connection of its own once the commit has returned; the next write then
// starts the log over, so it stays as long as one such commit.
TEST_F(StorageTest, LongLogIsCopiedIntoTheFileAfterTheCommitAndStaysBounded) {
    if (corvana::test::OnPostgres()) GTEST_SKIP() << "só no SQLite";
    namespace fs = std::filesystem;
    const fs::path log = dbPath + "-wal";
    // SQLite's shared index of the log: the last frame committed to it
    // (mxFrame, byte 16) and the last one copied into the file (nBackfill,
    // byte 96), in the machine's byte order.
    auto copiedWhole = [&] {
        std::ifstream shm(dbPath + "-shm", std::ios::binary);
        char head[100] = {};
        if (!shm.read(head, sizeof head)) return false;
        std::uint32_t last = 0, copied = 0;
        std::memcpy(&last, head + 16, 4);
        std::memcpy(&copied, head + 96, 4);
        return last > 0 && copied == last;
    };
    constexpr int kRounds = 3, kGuests = 30000;  // over 1,000 pages a round
    std::uintmax_t firstLog = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string first = std::to_string(round * kGuests);
        Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kGuests) +
             ") INSERT INTO LISTACONVOREV (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, "
             "NRLISTACONVOREV, NMLISTACONVOREV, NMCHAVE, DSEMAILCONVEVEN) SELECT '0001', "
             "'0000000002', '01', printf('%05d', " +
             first + " + i), 'Convidado ' || (" + first + " + i), 'convidado ' || (" + first +
             " + i), 'convidado' || (" + first + " + i) || '@exemplo.com.br' FROM n");
        if (round == 0) firstLog = fs::file_size(log);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!copiedWhole() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(copiedWhole()) << "round " << round << ": the log was not copied into the file";
    }
    EXPECT_LT(fs::file_size(log), firstLog + firstLog / 4);
    auto other = Database::Open(dbPath);
    auto connection = other->Acquire();
    auto st = connection->Prepare("SELECT COUNT(*) FROM LISTACONVOREV");
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->Int(0), kRounds * kGuests);
}

// A restart of the database between two calls costs neither of two servers
// a call; while it refuses connections every call answers in Portuguese,
// with none of the backend's own text.
TEST(DatabaseRestartTest, TheFirstCallAfterARestartSucceedsOnEachServer) {
    if (!corvana::test::OnPostgres()) GTEST_SKIP() << "só no PostgreSQL";
    if (!corvana::test::PostgresMissing().empty()) GTEST_SKIP() << corvana::test::PostgresMissing();
    // A database of its own: closing it to connections touches no other test.
    const std::string base = std::getenv("EVT_TEST_POSTGRESQL");
    const std::string name = "evt_reinicio_" + std::to_string(::getpid());
    auto admin = corvana::postgresql::Connect(base, {});
    admin->ExecuteScript("DROP DATABASE IF EXISTS " + name);
    admin->ExecuteScript("CREATE DATABASE " + name);
    const std::size_t path = base.find('/', base.find("://") + 3);
    const std::size_t query = base.find('?', path);
    const std::string url =
        base.substr(0, path + 1) + name + (query == std::string::npos ? "" : base.substr(query));
    auto endSessions = [&] {
        admin->ExecuteScript(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name +
            "'");
    };
    {
        evt::server::RdmListConv first(Database::Open(url)), second(Database::Open(url));
        auto call = [](evt::server::RdmListConv& server) {
            return server.Call("GetOrcamento", {corvana::Variant("0001")});
        };
        for (auto* server : {&first, &second}) ASSERT_FALSE(call(*server).isError());

        endSessions();  // as a restart does ("terminating connection due to ...")
        for (auto* server : {&first, &second}) {
            const corvana::Variant answer = call(*server);
            EXPECT_FALSE(answer.isError()) << answer.errorMessage();
        }

        admin->ExecuteScript("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
        endSessions();
        for (auto* server : {&first, &second}) {
            const corvana::Variant answer = call(*server);
            ASSERT_TRUE(answer.isError());
            EXPECT_EQ(answer.errorMessage(), kUnavailableText);
        }
        admin->ExecuteScript("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
        for (auto* server : {&first, &second}) EXPECT_FALSE(call(*server).isError());
    }
    endSessions();
    admin->ExecuteScript("DROP DATABASE IF EXISTS " + name);
}

TEST(GuestNameKeyTest, CaseAndAccentsAreFoldedAndNothingElse) {
    const std::pair<std::string, std::string> same[] = {
        {" José da Silva ", "JOSE DA SILVA"},
        {"Gonçalves", "GONCALVES"},
        {"Jose\xCC\x81", "jos\xC3\xA9"},  // the accent as a mark of its own, or composed
        {"Straße", "STRASSE"},
        {"İris Ñúñez", "iris nunez"},
        {"Ana\xC2\xA0Silva", "ana silva"},  // a non-breaking space is a blank
        {"\xE2\x80\x8B"
         "Ana\xE2\x80\x8DSilva",
         "AnaSilva"},  // a zero-width one nothing
        {"\xFF"
         "ÁBC",
         "\xFF"
         "abc"},  // the valid text around a stray byte still folds
    };
    for (const auto& [a, b] : same) EXPECT_EQ(GuestNameKey(a), GuestNameKey(b)) << a;
    const std::pair<std::string, std::string> apart[] = {
        {"Ana", "Ama"}, {"Ana Lima", "AnaLima"}, {"Ana  Lima", "Ana Lima"}, {"a\x80", "a\x81"}};
    for (const auto& [a, b] : apart) EXPECT_NE(GuestNameKey(a), GuestNameKey(b)) << a;
}

// Latin text below U+0100 (U+0300 for NFC) takes a shorter way than ICU's
// whole normalization; it must give what the whole way gives. A Greek
// omega at the end sends a text the whole way and is its own fold and NFC.
TEST(GuestNameKeyTest, LatinTextFoldsAndComposesAsTheWholeWayDoes) {
    const std::string omega = "\xCF\x89";
    auto whole = [&](std::string (*f)(std::string_view), const std::string& text) {
        std::string out = f(text + omega);
        EXPECT_TRUE(out.ends_with(omega)) << text;
        return out.substr(0, out.size() - omega.size());
    };
    auto utf8 = [](unsigned c) {
        return c < 0x80 ? std::string(1, static_cast<char>(c))
                        : std::string{static_cast<char>(0xC0 | (c >> 6)),
                                      static_cast<char>(0x80 | (c & 0x3F))};
    };
    std::string all;
    for (unsigned c = 1; c < 0x300; ++c) {
        const std::string text = "Ab" + utf8(c) + "Ção";
        EXPECT_EQ(ComposedText(text), whole(ComposedText, text)) << std::hex << c;
        if (c >= 0x100) continue;
        EXPECT_EQ(FoldName(text), whole(FoldName, text)) << std::hex << c;
        all += utf8(c);
    }
    EXPECT_EQ(FoldName(all), whole(FoldName, all));
    EXPECT_EQ(FoldName("Conceição Araújo ÆØ ß µ"), "conceicao araujo æø ss \xCE\xBC");
    // What is not such text still takes the whole way: a combining mark, a
    // broken or overlong sequence, a three-byte character.
    for (const std::string text : {"Jose\xCC\x81", "\xC3", "\xC3(", "\xC1\x81", "\xE2\x82\xAC"})
        EXPECT_EQ(FoldName(text), whole(FoldName, text)) << text;
    EXPECT_EQ(ComposedText("Jose\xCC\x81"), "Jos\xC3\xA9");
}

// A file as the server of schema version 1 left it: names were keyed by their
// case only, so one list could hold names told apart by their accents alone.
TEST_F(StorageTest, AccentTwinsOfAnOlderDatabaseAreKeptAndLogged) {
    StopServer();
    db.reset();
    const corvana::test::TestDatabase older(dir, "versao1.db");
    const std::string file = older.Location();
    WriteOlderDatabase(
        file, 1, {"01", "02"},
        "INSERT INTO LISTACONVOREV (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRLISTACONVOREV, "
        "NMLISTACONVOREV, NMCHAVE) VALUES "
        "('0001', '0000000007', '01', '00001', 'José da Silva', 'josé da silva'),"
        "('0001', '0000000007', '01', '00002', 'Ana Lima', 'ana lima'),"
        "('0001', '0000000007', '01', '00003', 'Jose da Silva', 'jose da silva'),"
        "('0001', '0000000007', '01', '00004', 'JOSÈ DA SILVA', 'josè da silva'),"
        "('0001', '0000000007', '02', '00001', 'Jose da Silva', 'jose da silva');");

    std::vector<std::string> log;
    Database::OpenOptions logged;
    logged.log = [&](const std::string& line) { log.push_back(line); };
    db = Database::Open(file, logged);
    EXPECT_EQ(db->Acquire()->SchemaVersion(), CurrentSchemaVersion());
    // A line for each later twin, naming it and the guest that keeps the name.
    ASSERT_EQ(log.size(), 2u);
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_THAT(log[i], testing::HasSubstr("sequência 01"));
        EXPECT_THAT(log[i], testing::HasSubstr("00001 'José da Silva'"));
    }
    EXPECT_THAT(log[0], testing::HasSubstr("00003 'Jose da Silva'"));
    EXPECT_THAT(log[1], testing::HasSubstr("00004 'JOSÈ DA SILVA'"));

    StartServer();
    const ListId list{"0001", "0000000007", "01"};
    EXPECT_EQ(Guests(list).rows().size(), 4u);
    auto sameName = [&](const std::string& name, const char* sequence) {
        return Column(
            Call("GetVd_Nome", {"0001", "0000000007", name, "99999", "*", sequence})[0].asPacket(),
            "NMLISTACONVOREV");
    };
    EXPECT_EQ(sameName("jose da silva", "01"), std::vector<std::string>{"José da Silva"});
    EXPECT_EQ(sameName("JOSÉ DA SILVA", "02"), std::vector<std::string>{"Jose da Silva"});
    EXPECT_EQ(Refusal(Delta().Insert(NewGuest(list, "Josê da Silva"))),
              "Convidado 'Josê da Silva': nome já cadastrado nesta lista.");
    AddGuests({NewGuest(list, "Bruno Lima")});
    // The older database goes with this body.
    CheckLists();
    checkListsAtEnd = false;
}

// A file as the server of schema version 2 left it: keys kept non-breaking
// spaces and zero-width characters, so one list could hold guests told apart
// by them alone.
TEST_F(StorageTest, LookAlikeTwinsOfAnOlderDatabaseAreKeptAndLogged) {
    StopServer();
    db.reset();
    const corvana::test::TestDatabase older(dir, "versao2.db");
    const std::string file = older.Location();
    WriteOlderDatabase(
        file, 2, {"01"},
        "INSERT INTO LISTACONVOREV (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRLISTACONVOREV, "
        "NMLISTACONVOREV, NMCHAVE, NRRGLISTAOREV, RGCHAVE) VALUES "
        "('0001', '0000000007', '01', '00001', 'Ana Silva', 'ana silva', '12.345.678-9', "
        "'123456789'),"
        "('0001', '0000000007', '01', '00002', 'Ana\xC2\xA0Silva', 'ana\xC2\xA0silva', "
        "'12 345 678\xC2\xA0"
        "9', '12345678\xC2\xA0"
        "9'),"
        "('0001', '0000000007', '01', '00003', 'Bia\xE2\x80\x8BSouza', "
        "'bia\xE2\x80\x8Bsouza', NULL, NULL),"
        "('0001', '0000000007', '01', '00004', 'BiaSouza', 'biasouza', NULL, NULL),"
        // Accent twins kept by version 2 stay as they were.
        "('0001', '0000000007', '01', '00005', 'José Lima', 'jose lima', NULL, NULL),"
        "('0001', '0000000007', '01', '00006', 'Jose Lima', 'jose lima#GEMEO-00006', NULL, "
        "NULL),"
        // Apart until keys followed Unicode's categories and NFKC: a thin
        // space, full-width digits.
        "('0001', '0000000007', '01', '00007', 'Rui Alves', 'rui alves', '123', '123'),"
        "('0001', '0000000007', '01', '00008', 'Rui\xE2\x80\x89"
        "Alves', "
        "'rui\xE2\x80\x89"
        "alves', '\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93', "
        "'\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93');");

    std::vector<std::string> log;
    Database::OpenOptions logged;
    logged.log = [&](const std::string& line) { log.push_back(line); };
    db = Database::Open(file, logged);
    EXPECT_EQ(db->Acquire()->SchemaVersion(), CurrentSchemaVersion());
    ASSERT_EQ(log.size(), 5u);
    EXPECT_THAT(log[0], testing::HasSubstr("00001 'Ana Silva' e 00002 'Ana\xC2\xA0Silva', que "
                                           "passam a ter o mesmo nome"));
    EXPECT_THAT(log[1], testing::HasSubstr("00001 'Ana Silva' (12.345.678-9) e 00002 "
                                           "'Ana\xC2\xA0Silva' (12 345 678\xC2\xA0"
                                           "9), que passam "
                                           "a ter o mesmo R.G."));
    EXPECT_THAT(log[2], testing::HasSubstr("00003 'Bia\xE2\x80\x8BSouza' e 00004 'BiaSouza'"));
    EXPECT_THAT(log[3], testing::HasSubstr("00007 'Rui Alves' e 00008 'Rui\xE2\x80\x89"
                                           "Alves', que passam a ter o mesmo nome"));
    EXPECT_THAT(log[4], testing::HasSubstr("a ter o mesmo R.G."));
    EXPECT_EQ(Joined(*db,
                     "SELECT NMCHAVE FROM LISTACONVOREV ORDER BY CDFILIAL, NRORCAEVENTO, "
                     "NRSEQORCAEVE, NRLISTACONVOREV",
                     "|"),
              "ana silva|ana silva#GEMEO-00002|biasouza|biasouza#GEMEO-00004|jose lima|"
              "jose lima#GEMEO-00006|rui alves|rui alves#GEMEO-00008");

    // The rules hold over the new keys, the indexes built anew.
    StartServer();
    const ListId list{"0001", "0000000007", "01"};
    EXPECT_EQ(Column(Call("GetVd_Nome",
                          {"0001", "0000000007", "ANA SILVA", "99999", "123456789", "01"})[1]
                         .asPacket(),
                     "NMLISTACONVOREV"),
              std::vector<std::string>{"Ana Silva"});
    EXPECT_EQ(
        Refusal(Delta().Insert(NewGuest(list, "Bia Souza", {{"NRRGLISTAOREV", "123456789"}}))),
        "Convidado 'Bia Souza': R.G. já cadastrado nesta lista.");
    EXPECT_EQ(Refusal(Delta().Insert(NewGuest(list, "BIASOUZA"))),
              "Convidado 'BIASOUZA': nome já cadastrado nesta lista.");
    AddGuests({NewGuest(list, "Bia Souza")});
    // The older database goes with this body.
    CheckLists();
    checkListsAtEnd = false;
}

TEST_F(StorageTest, DemoDataOnlyGoesIntoAnEmptyDatabase) {
    EXPECT_FALSE(SeedDemo(*db));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CLIENTE"), 3);
}

class DemoDataTest : public ServerFixture {
protected:
    long long Count(const std::string& sql) { return std::stoll(Text(*db, sql)); }
};

TEST_F(DemoDataTest, DemoDataIsCompleteValidAndAlwaysTheSame) {
    ASSERT_TRUE(SeedDemo(*db));
    EXPECT_FALSE(SeedDemo(*db));
    EXPECT_EQ(Joined(*db, "SELECT CDFILIAL || '=' || NMFILIAL FROM FILIAL ORDER BY 1", ", "),
              "0001=Matriz, 0002=Filial Centro, 0003=Filial Praia");

    // Clients: valid CPF or CNPJ, one to three complete address records each.
    const DataPacket clients = Call("GetCliente", {"T"}).asPacket();
    EXPECT_NEAR(static_cast<double>(clients.rows().size()), 300, 20);
    std::set<std::string> kinds;
    for (const Row& c : clients.rows()) {
        kinds.insert(c[2].asString());
        EXPECT_TRUE(c[2] == Variant("F") ? ValidCpf(c[1].asString()) : ValidCnpj(c[1].asString()))
            << c[1].asString();
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"F", "J"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CLIENTE c WHERE (SELECT COUNT(*) FROM ENDECLIE e WHERE "
                    "e.CDCLIENTE = c.CDCLIENTE AND e.NRTELECLIE <> '' AND e.NRCELULARCLI <> '' "
                    "AND e.DSEMAILCLIE LIKE '%@%') NOT BETWEEN 1 AND 3"),
              0);

    // 20 to 40 budgets per branch (and the two lists below in 0001), each
    // with two or three sequences, one of them the resulting copy.
    for (const std::string branch : {"0001", "0002", "0003"}) {
        const DataPacket budgets = Call("GetOrcamento", {branch}).asPacket();
        const double plain = static_cast<double>(budgets.rowCount()) - (branch == "0001" ? 2 : 0);
        EXPECT_NEAR(plain, 30, 10) << branch;
        EXPECT_EQ(Cell(budgets, 0, "NRORCAEVENTO").asString().size(), 10u);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT 1 FROM ORCAEVENTOSEQ GROUP BY CDFILIAL, "
                    "NRORCAEVENTO HAVING COUNT(*) NOT IN (2, 3) OR "
                    "SUM(CASE WHEN IDRESULT = 'S' THEN 1 ELSE 0 END) <> 1) AS b"),
              0);
    EXPECT_EQ(Joined(*db,
                     "SELECT DISTINCT IDCONDICAOCONVEV FROM LISTACONVOREV WHERE "
                     "IDCONDICAOCONVEV IN ('NOIVO', 'NOIVA', 'DEBUTANTE') ORDER BY 1",
                     ","),
              "DEBUTANTE,NOIVA,NOIVO");
    for (const char* filled : {"IDTIPOCONVEVEN = 'ESPECIAL'", "RGCHAVE IS NOT NULL",
                               "ORDEMCHAVE IS NOT NULL", "INSCCHAVE IS NOT NULL"})
        EXPECT_GT(Count(std::string("SELECT COUNT(*) FROM LISTACONVOREV WHERE ") + filled), 50)
            << filled;

    const DataPacket big =
        Call("GetConvOrceve", {demo::kBigListBranch, demo::kBigListBudget, demo::kBigListSequence})
            .asPacket();
    ASSERT_EQ(big.rowCount(), static_cast<std::size_t>(demo::kBigListGuests));
    EXPECT_EQ(Cell(big, big.rowCount() - 1, "NRLISTACONVOREV"), Variant("05000"));
    EXPECT_TRUE(Call("GetConvOrceve",
                     {demo::kEmptyListBranch, demo::kEmptyListBudget, demo::kEmptyListSequence})
                    .asPacket()
                    .rows()
                    .empty());
    EXPECT_EQ(Call("GetSequencial",
                   {demo::kEmptyListBranch, demo::kEmptyListBudget, demo::kEmptyListSequence})
                  .asPacket()
                  .rowCount(),
              1u);

    // The same seed gives the same data.
    const corvana::test::TestDatabase secondPlace(dir, "segundo.db");
    auto second = Database::Open(secondPlace.Location());
    ASSERT_TRUE(SeedDemo(*second));
    for (const char* sql :
         {"SELECT CDCLIENTE || NRINSJURCLIE || NMFANTCLIE FROM CLIENTE ORDER BY CDCLIENTE",
          "SELECT CDCLIENTE || ORDEM || DSEMAILCLIE || NRTELECLIE FROM ENDECLIE "
          "ORDER BY CDCLIENTE, ORDEM",
          "SELECT NRORCAEVENTO || DTEVENTO || CDCLIENTE FROM ORCAEVENTO "
          "ORDER BY CDFILIAL, NRORCAEVENTO",
          "SELECT NRLISTACONVOREV || NMLISTACONVOREV || NRRGLISTAOREV || QUANTIDADE "
          "FROM LISTACONVOREV ORDER BY CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRLISTACONVOREV"})
        EXPECT_EQ(Joined(*second, sql, ","), Joined(*db, sql, ",")) << sql;
}

TEST_F(DemoDataTest, SeededGuestsHoldOnlyTheCodesOfTheGuestRecord) {
    ASSERT_TRUE(SeedDemo(*db));
    auto none = [&](const std::string& where) {
        return Count("SELECT COUNT(*) FROM LISTACONVOREV l WHERE " + where);
    };
    EXPECT_EQ(none("IDTPTRATCONVESPEC NOT IN ('*', 'NOIVOS', 'DEBUTANTE', 'REPRESENTANTE', "
                   "'DEBUTREPRESENTANTE')"),
              0);
    EXPECT_EQ(none("IDCONDICAOCONVEV NOT IN ('NOIVO', 'NOIVA', 'DEBUTANTE', 'REPRESENTANTE', '*')"),
              0);
    EXPECT_EQ(none("IDCONVPRESEOREV NOT IN ('S', 'N')"), 0);
    // "*" is the placeholder of type and contract the screens show as well.
    EXPECT_EQ(none("IDTIPOCONVEVEN NOT IN ('NORMAL', 'ESPECIAL', '*')"), 0);
    EXPECT_EQ(none("IDEXIBECONVCONTRAT NOT IN ('S', 'N', '*')"), 0);
    EXPECT_GT(Count("SELECT COUNT(*) FROM LISTACONVOREV WHERE IDTIPOCONVEVEN = '*' AND "
                    "IDEXIBECONVCONTRAT = '*'"),
              0);
    EXPECT_THAT(Joined(*db, "SELECT DISTINCT NRORDEMEXIBCONTRAT FROM LISTACONVOREV", ","),
                ::testing::MatchesRegex("([*]|[0-9][0-9])(,([*]|[0-9][0-9]))*"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT 1 FROM LISTACONVOREV WHERE NRORDEMEXIBCONTRAT "
                    "<> '*' GROUP BY CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRORDEMEXIBCONTRAT "
                    "HAVING COUNT(*) > 1) AS o"),
              0);
    // The screen shows the treatment of a list's first guest: all agree.
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM (SELECT 1 FROM LISTACONVOREV GROUP BY CDFILIAL, "
              "NRORCAEVENTO, NRSEQORCAEVE HAVING COUNT(DISTINCT IDTPTRATCONVESPEC) > 1) AS t"),
        0);

    // A guest with an inscription is the client that bears it, by code and
    // name; one without has no client. Individuals and companies both.
    EXPECT_EQ(none("NRINSJURCLILISCONV <> '*' AND NOT EXISTS (SELECT 1 FROM CLIENTE c WHERE "
                   "c.CDCLIENTE = l.CDCLIENTELISTCONV AND c.NRINSJURCLIE = l.NRINSJURCLILISCONV "
                   "AND c.NMFANTCLIE = l.NMLISTACONVOREV)"),
              0);
    EXPECT_EQ(none("NRINSJURCLILISCONV = '*' AND CDCLIENTELISTCONV <> '*'"), 0);
    EXPECT_EQ(Joined(*db,
                     "SELECT DISTINCT c.IDTPIJURCLIE FROM LISTACONVOREV l JOIN CLIENTE c ON "
                     "c.CDCLIENTE = l.CDCLIENTELISTCONV ORDER BY 1",
                     ","),
              "F,J");
    EXPECT_EQ(none("CDFILIAL = '" + std::string(demo::kPlainListBranch) + "' AND NRORCAEVENTO = '" +
                   demo::kPlainListBudget + "' AND NRSEQORCAEVE = '" + demo::kPlainListSequence +
                   "' AND NRINSJURCLILISCONV <> '*'"),
              0);
}
