// The shared record in a real secret store (gnome-keyring in the e2e
// sandbox), next to items that other clients of the store wrote.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>

#include "../../unit/signin/file_helpers.hpp"
#include "sibling_clients.hpp"
#include "signin/dir.hpp"
#include "signin/marker.hpp"
#include "signin/record.hpp"
#include "signin/signout.hpp"
#include "signin/store.hpp"
#include "signin/vault.hpp"

namespace {

namespace fs = std::filesystem;

const signin::VaultNames kNames = signin::vault_names();

std::vector<std::string> ours() { return {"service", kNames.service, "username", kNames.user}; }
std::vector<std::string> with(std::vector<std::string> base, std::initializer_list<std::string> more) {
    base.insert(base.end(), more);
    return base;
}

signin::SharedRecord make_record(const std::string& token) {
    auto record = signin::new_record("user-1", token);
    EXPECT_TRUE(record);
    return *record;
}

class Vault : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("E2E_KEYRING_PASSWORD") == nullptr) {
            GTEST_SKIP() << "needs the e2e sandbox's unlocked keyring (sandbox.py --keyring)";
        }
        secret_tool_clear(ours());
        ASSERT_EQ(count_items(secret_tool_search(ours())), 0u);
    }
    void TearDown() override {
        if (std::getenv("E2E_KEYRING_PASSWORD") != nullptr) secret_tool_clear(ours());
    }

    signin::SigninStore store = signin::make_store(signin::signin_dir());

    std::optional<signin::SharedRecord> load() {
        auto loaded = signin::load_record(store);
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
        return loaded ? *loaded : std::nullopt;
    }
};

TEST_F(Vault, WriteThenLoadGivesTheRecordBack) {
    const auto record = make_record("abcdefghijklmnop-first");
    ASSERT_TRUE(signin::vault_write(kNames, signin::record_json(record)));
    EXPECT_EQ(load(), record);

    // What a sibling sees: one item, found by target, service and user.
    const std::string found = secret_tool_search(with(ours(), {"target", "default"}));
    EXPECT_EQ(count_items(found), 1u) << found;
    EXPECT_NE(found.find("attribute.application = talvo-shared-signin"), std::string::npos) << found;
    EXPECT_NE(found.find("secret = " + signin::record_json(record)), std::string::npos) << found;

    // A second write replaces the secret of the same item.
    const auto second = make_record("abcdefghijklmnop-second");
    ASSERT_TRUE(signin::vault_write(kNames, signin::record_json(second)));
    EXPECT_EQ(load(), second);
    EXPECT_EQ(count_items(secret_tool_search(ours())), 1u);
}

TEST_F(Vault, MissingItemIsNoRecordAndDeletingItSucceeds) {
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(signin::vault_delete(kNames));
}

// A sibling written in Python stores the record without a target, in the
// default collection: the fall-back rule finds it, and a write keeps its item.
TEST_F(Vault, ItemOfAPythonSiblingIsFoundByTheFallBackRule) {
    const auto record = make_record("abcdefghijklmnop-python");
    auto stored = python_keyring("keyring.set_password(sys.argv[1], sys.argv[2], sys.argv[3])",
                                 {kNames.service, kNames.user, signin::record_json(record)});
    ASSERT_EQ(stored.status, 0);
    const std::string before = secret_tool_search(ours());
    ASSERT_EQ(before.find("attribute.target"), std::string::npos) << before;
    EXPECT_EQ(load(), record);

    const auto rotated = make_record("abcdefghijklmnop-rotated");
    ASSERT_TRUE(signin::vault_write(kNames, signin::record_json(rotated)));
    auto read_back =
        python_keyring("print(keyring.get_password(sys.argv[1], sys.argv[2]))", {kNames.service, kNames.user});
    EXPECT_EQ(read_back.out, signin::record_json(rotated) + "\n");
    const std::string after = secret_tool_search(ours());
    EXPECT_EQ(count_items(after), 1u) << after;
    EXPECT_EQ(after.find("attribute.target"), std::string::npos) << after;
    EXPECT_EQ(after.find("talvo-shared-signin"), std::string::npos) << after;

    ASSERT_TRUE(signin::vault_delete(kNames));
    EXPECT_EQ(count_items(secret_tool_search(ours())), 0u);
    read_back = python_keyring("print(keyring.get_password(sys.argv[1], sys.argv[2]))", {kNames.service, kNames.user});
    EXPECT_EQ(read_back.out, "None\n");
}

TEST_F(Vault, TargetedItemWithOtherAttributesIsFound) {
    const auto record = make_record("abcdefghijklmnop-tool");
    ASSERT_TRUE(secret_tool_store(with(ours(), {"target", "default", "application", "other-app", "extra", "1"}),
                                  signin::record_json(record)));
    EXPECT_EQ(load(), record);
}

// The first rule looks across the whole store, not only the default collection.
TEST_F(Vault, TargetedItemElsewhereComesBeforeTheDefaultCollection) {
    const auto targeted = make_record("abcdefghijklmnop-session");
    const auto untargeted = make_record("abcdefghijklmnop-login");
    ASSERT_TRUE(secret_tool_store(with(ours(), {"target", "default"}), signin::record_json(targeted), "session"));
    ASSERT_TRUE(secret_tool_store(ours(), signin::record_json(untargeted)));
    ASSERT_EQ(count_items(secret_tool_search(ours())), 2u);
    EXPECT_EQ(load(), targeted);
    // A write goes to that item too, and the other one stays as it was.
    const auto rotated = make_record("abcdefghijklmnop-rotated");
    ASSERT_TRUE(signin::vault_write(kNames, signin::record_json(rotated)));
    const std::string all = secret_tool_search(ours());
    EXPECT_NE(all.find("secret = " + signin::record_json(rotated)), std::string::npos) << all;
    EXPECT_NE(all.find("secret = " + signin::record_json(untargeted)), std::string::npos) << all;
}

TEST_F(Vault, TwoMatchingItemsAreAFailure) {
    const std::string json = signin::record_json(make_record("abcdefghijklmnop-twice"));
    for (bool targeted : {true, false}) {
        secret_tool_clear(ours());
        const std::vector<std::string> base = targeted ? with(ours(), {"target", "default"}) : ours();
        ASSERT_TRUE(secret_tool_store(with(base, {"copy", "1"}), json));
        ASSERT_TRUE(secret_tool_store(with(base, {"copy", "2"}), json));
        auto loaded = signin::load_record(store);
        EXPECT_FALSE(loaded) << "targeted " << targeted;
        EXPECT_FALSE(signin::vault_write(kNames, json));
        EXPECT_FALSE(signin::vault_delete(kNames));
        EXPECT_EQ(count_items(secret_tool_search(ours())), 2u);
    }
}

TEST_F(Vault, SecretThatIsNotUtf8IsAnErrorNotNoRecord) {
    ASSERT_TRUE(secret_tool_store(with(ours(), {"target", "default"}), std::string("{\"v\":\xff\xfe}")));
    auto loaded = signin::load_record(store);
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().empty());
}

TEST_F(Vault, StoredTextsThatAreNotRecordsReadAsNoRecord) {
    const std::string valid = signin::record_json(make_record("abcdefghijklmnop-valid"));
    for (const std::string& text :
         {std::string(), std::string("null"), std::string("\"text\""), valid + " {}",
          std::string("{\"v\":2,\"user_id\":\"u\",\"refresh_token\":\"abcdefghijklmnop\"}")}) {
        ASSERT_TRUE(signin::vault_write(kNames, text));
        EXPECT_EQ(load(), std::nullopt) << text;
    }
    // A sibling's record followed by a NUL and more: the whole secret is read,
    // not the text before the NUL.
    secret_tool_clear(ours());
    ASSERT_TRUE(secret_tool_store(with(ours(), {"target", "default"}), valid + std::string("\0junk", 5)));
    EXPECT_EQ(load(), std::nullopt);
}

// Nothing of the record reaches a file outside the store's own encrypted one.
// The scan stays on each root's own file system: the trees the sandbox binds
// in from outside (sources, build, artefacts) are not where a client of the
// store writes, and reading a whole build tree takes minutes.
TEST_F(Vault, RecordIsNeverWrittenToDisk) {
    const std::string token = "NeverOnDisk-" + std::to_string(signin::now_ms()) + "-x";
    const auto record = make_record(token);
    ASSERT_TRUE(signin::vault_write(kNames, signin::record_json(record)));
    ASSERT_EQ(load(), record);

    std::vector<fs::path> roots{"/tmp"};
    for (const char* var : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        if (const char* v = std::getenv(var)) roots.emplace_back(v);
    }
    std::size_t files = 0;
    for (const auto& root : roots) {
        struct stat root_st {};
        if (::lstat(root.c_str(), &root_st) != 0) continue;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) continue;
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0) continue;
            if (st.st_dev != root_st.st_dev) {
                it.disable_recursion_pending();
                continue;
            }
            if (!S_ISREG(st.st_mode)) continue;
            ++files;
            EXPECT_EQ(read_file(it->path()).find(token), std::string::npos) << it->path();
        }
    }
    EXPECT_GT(files, 0u);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(fs::exists(fs::path(home) / ".local/share/keyrings")) << "the store keeps its own file";
}

// On a session bus where no secret service runs or can be started.
class NoStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("SIGNIN_EXPECT_NO_STORE") == nullptr) {
            GTEST_SKIP() << "runs on a bus without a secret service (see tests/integration/signin/CMakeLists.txt)";
        }
    }
    static bool secret_service_owned() {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr) {
            g_clear_error(&error);
            return false;
        }
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        gboolean owned = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_clear_error(&error);
        g_object_unref(bus);
        return owned;
    }
};

TEST_F(NoStore, WritersFailAndReadersSeeAnError) {
    ASSERT_FALSE(secret_service_owned());
    auto store = signin::make_store(signin::signin_dir());
    auto loaded = signin::load_record(store);
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().empty());
    EXPECT_FALSE(signin::vault_write(kNames, "{}"));
    EXPECT_FALSE(signin::vault_delete(kNames));

    // The shared sign-out answers "no-vault" and leaves no marker and no lock.
    auto result = signin::sign_out(store);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "no-vault");
    EXPECT_FALSE(fs::exists(store.dir / "signed-out-at"));
    EXPECT_FALSE(fs::exists(store.dir / "device.lock"));
    // Nothing was started on the bus by asking.
    EXPECT_FALSE(secret_service_owned());
}

}  // namespace
