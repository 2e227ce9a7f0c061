// Cluster descriptions: how a service reaches the nodes of a cluster. The text form is a
// JSON array of node objects, kept in configuration parameters named "clusters." + name.
//
//   ovra::ClusterEndpoint db(L"[{\"master\":\"pg://a\",\"slaves\":[\"pg://b\"]}]");
//   db.Mode();                                   // MasterWithReplicas
//   db.FindNodeByMasterURI(L"pg://a").slaves;    // {"pg://b": ""}
//   std::wstring text = ovra::ToWString(db);     // [{"master":"pg://a","slaves":["pg://b"]}]
//
// Node keys: "id" (text or integer), "master" (text), "slave_dns" (text), "slaves" (array of
// replica URIs as texts or {"slave": uri, "id": id} objects), "login", "password",
// "protocol" (texts), "timeout" (integer), "params" (any JSON). "master" or "slaves" must be
// present; other keys are ignored. Messages never show a password: in the node text they
// quote, the values of password members are "***".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"
#include "base/values/any_value.h"

namespace ovra {

// Written as "мастер/реплика", "мастер" and "реплика"; other values as empty text.
enum MasterReplicaMode : int32_t { MasterWithReplicas = 0, MasterOnly = 1, ReplicasOnly = 2 };

// One node: a master and its replicas. A node with a master is identified by its master URI,
// a node without one by its id.
class ClusterNode {
public:
    // Every text empty, no replica, the optional fields not set, parameters null.
    ClusterNode();
    // Trims id, master and every replica URI and id (ovra::is_space); drops replicas whose URI
    // is empty; the first of equal URIs stays. Raises the internal error "Cluster node master
    // URI is empty and there are no slaves" when neither a master nor a replica is left.
    ClusterNode(std::wstring id, std::wstring master, std::map<std::wstring, std::wstring> slaves);
    // As above, then sets every optional field: login, password and protocol trimmed.
    ClusterNode(std::wstring login, std::wstring password, std::wstring protocol, AnyValue params,
                std::wstring id, std::wstring master, long timeout,
                std::map<std::wstring, std::wstring> slaves);

    // ReplicasOnly without a master, MasterOnly without replicas, else MasterWithReplicas.
    MasterReplicaMode Mode() const;

    // Equal master URIs (and ids when both have no master), replica DNS names and replicas;
    // login, password, protocol, time-out and parameters take no part.
    bool operator==(const ClusterNode& other) const;
    bool operator!=(const ClusterNode& other) const { return !(*this == other); }
    // Nodes without a master first, ordered by id; then by master URI. Two nodes with the
    // same non-empty master URI are equivalent.
    bool operator<(const ClusterNode& other) const;

    std::wstring id;
    std::wstring master;
    std::wstring slaveDns;
    // Replica URI to replica id (empty when the replica has none), in URI order.
    std::map<std::wstring, std::wstring> slaves;
    std::optional<long> timeout;
    std::optional<std::wstring> login;
    std::optional<std::wstring> password;
    std::optional<std::wstring> protocol;
    AnyValue params;
};

class ClusterEndpoint {
public:
    // No nodes.
    ClusterEndpoint() = default;
    explicit ClusterEndpoint(std::set<ClusterNode> nodes) : nodes_(std::move(nodes)) {}
    // Parses the text form; an empty view gives no nodes. A text that is not valid raises the
    // internal error "Cluster endpoint description has invalid format:\n" + the messages of
    // Parse joined by ";\n".
    explicit ClusterEndpoint(const StringView& text);

    // Validates the text: true when it is valid. Appends one message per fault to `errors`
    // (never cleared) and, when `out` is given and the text is valid, replaces its nodes;
    // otherwise `out` keeps its nodes. Bad text never throws; with `out` given, a node whose
    // master and replica URIs are all blank raises the node constructor's internal error.
    static bool Parse(const StringView& text, std::vector<std::wstring>* errors,
                      ClusterEndpoint* out);

    const std::set<ClusterNode>& Nodes() const { return nodes_; }

    // Empty without nodes; the mode of the nodes when they all share it, else
    // MasterWithReplicas.
    std::optional<MasterReplicaMode> Mode() const;

    // The first node in set order whose master id (URI) equals the text exactly; null, or the
    // internal error "Node with master ID \"%1%\" not found" ("... URI ...") when none does.
    const ClusterNode* TryFindNodeByMasterID(const StringView& id) const;
    const ClusterNode* TryFindNodeByMasterURI(const StringView& uri) const;
    const ClusterNode& FindNodeByMasterID(const StringView& id) const;
    const ClusterNode& FindNodeByMasterURI(const StringView& uri) const;

    // The same number of nodes, pairwise equal in set order.
    bool operator==(const ClusterEndpoint& other) const;
    bool operator!=(const ClusterEndpoint& other) const { return !(*this == other); }

private:
    std::set<ClusterNode> nodes_;
};

// The parameter that holds the description `name`: the name itself when it begins with
// "clusters.", else "clusters." + name.
StringView BuildClusterEndpointParameterName(const Allocator<wchar_t>& out, const StringView& name);
std::wstring BuildClusterEndpointParameterName(const StringView& name);

// The compact JSON text of a node: "id", "login", "master", "slave_dns", "params",
// "password", "protocol", "slaves", "timeout", each only when set (texts: when not empty,
// except login, password and protocol, which are written whenever set).
template <>
struct Stringify<ClusterNode, void> {
    static void ToString(const Allocator<wchar_t>& out, const ClusterNode& node);
};

// "[" + the nodes in set order, separated by "," + "]".
template <>
struct Stringify<ClusterEndpoint, void> {
    static void ToString(const Allocator<wchar_t>& out, const ClusterEndpoint& endpoint);
};

template <>
struct Stringify<MasterReplicaMode, void> {
    static void ToString(const Allocator<wchar_t>& out, MasterReplicaMode mode);
};

// ClusterEndpoint(text), failing the same way.
template <>
struct DeStringify<ClusterEndpoint, void> {
    static ClusterEndpoint FromString(const StringView& text);
};

}  // namespace ovra
