#include <gtest/gtest.h>

#include "input_fixture.hpp"

namespace vantor_dom {
namespace {

Attribute attr(const char* name, const char* value) {
    return Attribute{QualName::plain(name), value};
}

// Removing nodes takes their entries out of the form-owner map, whether the node was a control or
// the form: no entry may name a vacant slot, or a node that later takes that slot.
TEST(FormOwners, RemovedControlsAndFormsLeaveTheMap) {
    testing::Page page;
    NodeId form = page.add(page.body, "form", {attr("id", "f")});
    NodeId first = page.add(form, "input", {attr("type", "text")});
    NodeId second = page.add(form, "input", {attr("type", "text")});
    NodeId group = page.add(form, "fieldset");
    NodeId nested = page.add(group, "textarea");
    NodeId outside = page.add(page.body, "input", {attr("form", "f")});
    EXPECT_EQ(page.doc.form_owners.size(), 5u);
    EXPECT_EQ(page.doc.form_owners.at(outside), form);

    page.remove(first);
    EXPECT_FALSE(page.doc.form_owners.contains(first));
    EXPECT_EQ(page.doc.form_owners.at(second), form);

    page.remove(group);  // the fieldset and the textarea inside it
    EXPECT_FALSE(page.doc.form_owners.contains(group));
    EXPECT_FALSE(page.doc.form_owners.contains(nested));

    page.remove(form);  // the control outside the form loses its owner too
    EXPECT_TRUE(page.doc.form_owners.empty());

    // A new element in a freed slot starts without an owner.
    NodeId reused = page.add(page.body, "input");
    EXPECT_FALSE(page.doc.form_owners.contains(reused));
}

// A control moved within the document takes the form it now sits in, or none; its entries go to
// that form only.
TEST(FormOwners, AMovedControlTakesTheFormItNowSitsIn) {
    testing::Page page;
    NodeId a = page.add(page.body, "form", {attr("id", "a")});
    NodeId b = page.add(page.body, "form", {attr("id", "b")});
    NodeId q = page.add(a, "input", {attr("type", "text")});
    NodeId group = page.add(a, "fieldset");
    NodeId nested = page.add(group, "textarea");
    EXPECT_EQ(page.doc.form_owners.at(q), a);

    page.doc.mutate().append_children(b, std::vector<NodeId>{q});
    EXPECT_EQ(page.doc.form_owners.at(q), b);
    page.doc.mutate().append_children(b, std::vector<NodeId>{group});  // with the control inside it
    EXPECT_EQ(page.doc.form_owners.at(nested), b);
    page.doc.mutate().append_children(page.body, std::vector<NodeId>{q});
    EXPECT_FALSE(page.doc.form_owners.contains(q));
}

}  // namespace
}  // namespace vantor_dom
