/*
 * Fixes the behaviour of cluster descriptions from text to nodes and back: accepted texts, fault
 * messages, canonical output, modes, lookups, equality and parameter names. Several tests are
 * tables whose rows are compared as whole strings, so a change in wording, member order or type
 * number shows up at once. Endpoints that start with a node "old" or "kept" reveal whether Parse
 * replaced the nodes or left them alone.
 */
#include "base/config/cluster_endpoint.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"
#include "base/text/stringify.h"

namespace ovra {
namespace {

// Passes no endpoint, so texts are only checked and no node is built. The return value is dropped;
// callers judge by the messages.
std::vector<std::wstring> Messages(const std::wstring& text) {
    std::vector<std::wstring> messages;
    ClusterEndpoint::Parse(text, &messages, nullptr);
    return messages;
}

// Repeats the frame that Parse puts around each fault of an element. `value` must be the element
// as it is written back, not as it was typed: {"master":"m","id":true} is quoted with "id" first.
std::wstring Wrapped(int index, const std::wstring& value, const std::wstring& fault) {
    return L"Node with index \"" + std::to_wstring(index) + L"\" and value \"" + value +
           L"\" has unexpected value: " + fault;
}

TEST(ClusterEndpointTest, TextsWithoutNodes) {
    for (const wchar_t* text : {L"", L"   ", L"[]", L" [ ] "}) {
        // Starts with one node, so an empty result proves that Parse removed it and did not just
        // leave an empty endpoint alone.
        ClusterEndpoint endpoint(std::set<ClusterNode>{ClusterNode(L"", L"old", {})});
        std::vector<std::wstring> messages;
        EXPECT_TRUE(ClusterEndpoint::Parse(text, &messages, &endpoint)) << text;
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(endpoint.Nodes().empty()) << text;
        EXPECT_FALSE(endpoint.Mode().has_value());
        EXPECT_EQ(ToWString(endpoint), L"[]");
    }
}

// The numbers in brackets are value types: 1 for true, 2 for an integer, 4 for a text, 5 for an
// array and 6 for an object. The row with four bad replica entries expects four messages that
// quote the same node, while faults elsewhere in a node give one message.
TEST(ClusterEndpointTest, EachFaultGivesItsMessage) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> messages;
    };
    const Case cases[] = {
        {L"{}", {L"JSON-array expected"}},
        {L"[5]", {Wrapped(0, L"5", L"JSON-object expected, got [2]")}},
        {L"[{}]", {Wrapped(0, L"{}", L"\"master\" key is not found")}},
        {L"[{\"master\":1}]",
         {Wrapped(0, L"{\"master\":1}", L"\"master\" key type [2] differs from \"Text\"")}},
        {L"[{\"master\":\"m\",\"id\":true}]",
         {Wrapped(0, L"{\"id\":true,\"master\":\"m\"}",
                  L"\"id\" key type [1] differs from \"Text\" or \"Int\"")}},
        {L"[{\"master\":\"m\",\"slave_dns\":[]}]",
         {Wrapped(0, L"{\"master\":\"m\",\"slave_dns\":[]}",
                  L"\"slave_dns\" key type [5] differs from \"Text\"")}},
        {L"[{\"slaves\":{}}]",
         {Wrapped(0, L"{\"slaves\":{}}", L"\"slaves\" key type [6] differs from \"JSON-array\"")}},
        {L"[{\"slaves\":[1,{\"id\":1},{\"slave\":2},{\"slave\":\"\"}]}]",
         {Wrapped(0, L"{\"slaves\":[1,{\"id\":1},{\"slave\":2},{\"slave\":\"\"}]}",
                  L"\"slaves\" entry type [2] at index 0 differs from \"Text\" or \"JSON-object\""),
          Wrapped(0, L"{\"slaves\":[1,{\"id\":1},{\"slave\":2},{\"slave\":\"\"}]}",
                  L"\"slave\" key is not found in slaves at index 1"),
          Wrapped(0, L"{\"slaves\":[1,{\"id\":1},{\"slave\":2},{\"slave\":\"\"}]}",
                  L"\"slave\" key type [2] differs from \"Text\" in slaves at index 2"),
          Wrapped(0, L"{\"slaves\":[1,{\"id\":1},{\"slave\":2},{\"slave\":\"\"}]}",
                  L"cluster node slave URI is empty at index 3")}},
        {L"[{\"slaves\":[{\"slave\":\"s\",\"id\":[]}]}]",
         {Wrapped(0, L"{\"slaves\":[{\"id\":[],\"slave\":\"s\"}]}",
                  L"\"id\" key type [5] differs from \"Text\" or \"Int\" in slaves at index 0")}},
        {L"[{\"master\":\"m\",\"protocol\":1}]",
         {Wrapped(0, L"{\"master\":\"m\",\"protocol\":1}",
                  L"\"protocol\" key type [2] differs from \"Text\"")}},
        {L"[{\"master\":\"m\",\"timeout\":\"5\"}]",
         {Wrapped(0, L"{\"master\":\"m\",\"timeout\":\"5\"}",
                  L"\"timeout\" key type [4] differs from \"Int\"")}},
        {L"[{\"master\":\"\"}]",
         {Wrapped(0, L"{\"master\":\"\"}", L"cluster node has no master and no slaves")}},
        // Every element is examined: a fault in 0 and in 2, element 1 valid.
        {L"[1,{\"master\":\"m\"},{}]",
         {Wrapped(0, L"1", L"JSON-object expected, got [2]"),
          Wrapped(2, L"{}", L"\"master\" key is not found")}},
    };
    for (const Case& c : cases) EXPECT_EQ(Messages(c.text), c.messages) << c.text;
}

// The JSON reader throws on these texts, and Parse has to turn the exception into an ordinary
// message.
TEST(ClusterEndpointTest, MalformedUnicodeEscapesAreReportedNotThrown) {
    struct Case {
        const wchar_t* text;
        const wchar_t* message;
    };
    // The doubled backslashes leave a single one in the JSON text. The rows cover an escape cut
    // short after two digits, a digit that is not hexadecimal, and the second half of a surrogate
    // pair without its first.
    const Case cases[] = {
        {L"[\"\\u12\"]", L"Incorrect Unicode code point, invalid len"},
        {L"[{\"master\":\"\\u00G0\"}]", L"Incorrect Unicode code point, invalid symbol: G"},
        {L"[{\"\\uDC00\":1}]",
         L"Invalid Surrogate pair, it must be second part ( as it in the range U+DC00 through "
         L"U+DFFF )"},
    };
    for (const Case& c : cases) {
        ClusterEndpoint endpoint(std::set<ClusterNode>{ClusterNode(L"", L"old", {})});
        std::vector<std::wstring> messages;
        // Starts as true, so the later check fails unless Parse really returned false.
        bool valid = true;
        EXPECT_NO_THROW(valid = ClusterEndpoint::Parse(c.text, &messages, &endpoint)) << c.text;
        EXPECT_FALSE(valid) << c.text;
        EXPECT_EQ(messages, std::vector<std::wstring>{c.message}) << c.text;
        // The old node must survive the failed call.
        EXPECT_EQ(ToWString(endpoint), L"[{\"master\":\"old\"}]");
        // Both pointers may be null; the failure is then visible in the return value alone.
        EXPECT_NO_THROW(valid = ClusterEndpoint::Parse(c.text, nullptr, nullptr)) << c.text;
        EXPECT_FALSE(valid) << c.text;
    }
}

TEST(ClusterEndpointTest, MessagesNeverShowPasswords) {
    // The fault lies in "login", but the message quotes the whole node and with it the password
    // member.
    const std::vector<std::wstring> messages =
        Messages(L"[{\"master\":\"m\",\"password\":\"s3cret\",\"login\":7}]");
    // Stops the test here if the count is wrong, as the next check reads the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Wrapped(0, L"{\"login\":7,\"master\":\"m\",\"password\":\"***\"}",
                                   L"\"login\" key type [2] differs from \"Text\""));
    // The JSON reader quotes the whole text it failed on.
    for (const std::wstring& message : Messages(L"[{\"password\":\"s3cret\",\"master\":\"m\"")) {
        EXPECT_EQ(message.find(L"s3cret"), std::wstring::npos) << message;
    }
    // Without this the loop above would pass on an empty list and prove nothing.
    EXPECT_FALSE(Messages(L"[{\"password\":\"s3cret\",\"master\":\"m\"").empty());
}

TEST(ClusterEndpointTest, InvalidTextLeavesTheEndpointAsItWas) {
    ClusterEndpoint endpoint(L"[{\"master\":\"kept\"}]");
    // The first element is faulty and the second valid. Neither the valid node nor an empty set
    // may reach the endpoint.
    EXPECT_FALSE(ClusterEndpoint::Parse(L"[{},{\"master\":\"m\"}]", nullptr, &endpoint));
    ASSERT_EQ(endpoint.Nodes().size(), 1u);
    EXPECT_EQ(endpoint.Nodes().begin()->master, L"kept");
}

// Shows what reading normalises: integer ids become texts, URIs lose outer blanks, repeated
// replicas and repeated masters shrink to the first, and unknown keys vanish. The login " u "
// keeps its blanks, because Parse does not trim credentials.
TEST(ClusterEndpointTest, TextIsWrittenBackInItsCanonicalForm) {
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    };
    const Case cases[] = {
        {L"[{\"master\":\" m \",\"id\":7}]", L"[{\"id\":\"7\",\"master\":\"m\"}]"},
        {L"[{\"slaves\":[\"a\",\"a\"]}]", L"[{\"slaves\":[\"a\"]}]"},
        {L"[{\"slaves\":[\"a\",{\"slave\":\"b\",\"id\":2}]}]",
         L"[{\"slaves\":[{\"slave\":\"a\"},{\"slave\":\"b\",\"id\":\"2\"}]}]"},
        {L"[{\"master\":\"m\"},{\"master\":\"m\",\"id\":\"x\"}]", L"[{\"master\":\"m\"}]"},
        {L"[{\"master\":\"m\",\"login\":\" u \",\"password\":\"p\\\"q\",\"protocol\":\"\","
         L"\"timeout\":-5,\"params\":{\"b\":[1]},\"slave_dns\":\"dns\",\"extra\":1}]",
         L"[{\"login\":\" u \",\"master\":\"m\",\"slave_dns\":\"dns\",\"params\":{\"b\":[1]},"
         L"\"password\":\"p\\\"q\",\"protocol\":\"\",\"timeout\":-5}]"},
        // Nodes without a master come first, by id; then by master URI.
        {L"[{\"master\":\"b\"},{\"slaves\":[\"r\"],\"id\":\"z\"},{\"master\":\"a\"}]",
         L"[{\"id\":\"z\",\"slaves\":[\"r\"]},{\"master\":\"a\"},{\"master\":\"b\"}]"},
    };
    for (const Case& c : cases) {
        ClusterEndpoint endpoint(StringView(c.text));
        EXPECT_EQ(ToWString(endpoint), c.written) << c.text;
        // Reading the canonical text again must give an equal endpoint. Equality ignores login,
        // password, protocol, time-out and parameters, so those are covered only by the text
        // comparison above.
        EXPECT_EQ(ClusterEndpoint(StringView(ToWString(endpoint))), endpoint) << c.text;
    }
}

TEST(ClusterEndpointTest, ModesOfNodesAndEndpoints) {
    struct Case {
        const wchar_t* text;
        MasterReplicaMode mode;
        const wchar_t* shown;
    };
    // In the last row each node has a mode of its own, and the endpoint reports the combined one.
    const Case cases[] = {
        {L"[{\"slaves\":[\"a\"]}]", ReplicasOnly, L"реплика"},
        {L"[{\"master\":\"a\"},{\"master\":\"b\"}]", MasterOnly, L"мастер"},
        {L"[{\"master\":\"a\",\"slaves\":[\"b\"]}]", MasterWithReplicas, L"мастер/реплика"},
        {L"[{\"master\":\"a\"},{\"slaves\":[\"b\"]}]", MasterWithReplicas, L"мастер/реплика"},
    };
    for (const Case& c : cases) {
        const ClusterEndpoint endpoint{StringView(c.text)};
        ASSERT_TRUE(endpoint.Mode().has_value()) << c.text;
        EXPECT_EQ(*endpoint.Mode(), c.mode) << c.text;
        EXPECT_EQ(ToWString(*endpoint.Mode()), c.shown);
    }
    // 7 is no enumerator, but the enum has a fixed underlying type, so the cast is well defined
    // and the text is empty.
    EXPECT_EQ(ToWString(static_cast<MasterReplicaMode>(7)), L"");
}

TEST(ClusterEndpointTest, NodesWhoseURIsAreAllBlank) {
    // The only replica URI is a single blank. It is not empty as written, so validation accepts
    // it, and it disappears when the node constructor trims it.
    const wchar_t* text = L"[{\"slaves\":[\" \"]}]";
    // Without an endpoint no node is built, and the text counts as valid.
    EXPECT_TRUE(ClusterEndpoint::Parse(text, nullptr, nullptr));
    ClusterEndpoint endpoint;
    try {
        ClusterEndpoint::Parse(text, nullptr, &endpoint);
        // Reached only when the expected error was not raised; otherwise the test would pass
        // silently.
        ADD_FAILURE() << "a node without URIs was built";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Cluster node master URI is empty and there are no slaves");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
}

TEST(ClusterEndpointTest, ConstructorFromTextRaisesWithAllMessages) {
    try {
        // Fails on its first character, before the JSON reader runs.
        ClusterEndpoint endpoint(StringView(L"x"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"Cluster endpoint description has invalid format:\nJSON-array expected");
    }
    try {
        // Two faulty elements show how the messages are joined: ";\n" stands between them and not
        // after the last.
        DeStringify<ClusterEndpoint>::FromString(L"[1,2]");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Cluster endpoint description has invalid format:\n" +
                                        Wrapped(0, L"1", L"JSON-object expected, got [2]") +
                                        L";\n" +
                                        Wrapped(1, L"2", L"JSON-object expected, got [2]"));
    }
}

TEST(ClusterEndpointTest, NodesAreFoundByMasterIdAndURI) {
    // The first node has a master and an id, the second has neither, so both lookups can also be
    // tried with empty text.
    const ClusterEndpoint endpoint(
        StringView(L"[{\"master\":\"pg://a\",\"id\":\"1\"},{\"slaves\":[\"pg://r\"]}]"));
    EXPECT_EQ(endpoint.FindNodeByMasterID(L"1").master, L"pg://a");
    EXPECT_EQ(endpoint.FindNodeByMasterURI(L"pg://a").id, L"1");
    // The node without a master has the empty URI and the empty id.
    ASSERT_NE(endpoint.TryFindNodeByMasterURI(L""), nullptr);
    EXPECT_EQ(endpoint.TryFindNodeByMasterURI(L"")->slaves.count(L"pg://r"), 1u);
    EXPECT_EQ(endpoint.TryFindNodeByMasterID(L"PG://A"), nullptr);
    try {
        // An endpoint without nodes fails with the same message as one that lacks the URI.
        ClusterEndpoint().FindNodeByMasterURI(L"pg://x");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Node with master URI \"pg://x\" not found");
    }
    try {
        endpoint.FindNodeByMasterID(L"9");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Node with master ID \"9\" not found");
    }
}

TEST(ClusterEndpointTest, NodeEqualityIgnoresCredentials) {
    // Id, master and the replica's URI and id carry blanks on both sides, which the constructor
    // must remove.
    ClusterNode a(L"u", L"p", L"http", AnyValue(1), L" id ", L" m ", 5, {{L" r ", L" x "}});
    EXPECT_EQ(a.id, L"id");
    EXPECT_EQ(a.master, L"m");
    EXPECT_EQ(a.slaves, (std::map<std::wstring, std::wstring>{{L"r", L"x"}}));
    // Differs from `a` in login, password, protocol, parameters and time-out at once, and must
    // still be equal.
    ClusterNode b(L"other", L"", L"", AnyValue(), L"id", L"m", 9, {{L"r", L"x"}});
    EXPECT_EQ(a, b);
    // The replica DNS name does take part in equality.
    b.slaveDns = L"dns";
    EXPECT_NE(a, b);
    // Without a master the id identifies the node.
    EXPECT_NE(ClusterNode(L"1", L"", {{L"r", L""}}), ClusterNode(L"2", L"", {{L"r", L""}}));
    // The node without a master sorts first although its id "2" is greater than "1"; ids are
    // compared only between nodes that both lack a master.
    EXPECT_TRUE(ClusterNode(L"2", L"", {{L"r", L""}}) < ClusterNode(L"1", L"a", {}));
    // An empty login is still written.
    ClusterNode c(L" ", L"", L"", AnyValue(), L"", L"m", 1, {});
    // The blank login was trimmed to an empty text but is set, so it is written. The empty id and
    // the null parameters are left out.
    EXPECT_EQ(ToWString(c),
              L"{\"login\":\"\",\"master\":\"m\",\"password\":\"\",\"protocol\":\"\","
              L"\"timeout\":1}");
}

TEST(ClusterEndpointTest, ParameterNames) {
    // The prefix is matched with its case and its dot: "Clusters.db" and "clusters" are both
    // extended, while the bare "clusters." is taken as complete.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"db", L"clusters.db"},
        {L"clusters.db", L"clusters.db"},
        {L"clusters.", L"clusters."},
        {L"Clusters.db", L"clusters.Clusters.db"},
        {L"clusters", L"clusters.clusters"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(BuildClusterEndpointParameterName(name), expected) << name;
}

}  // namespace
}  // namespace ovra
