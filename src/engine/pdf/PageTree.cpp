#include "pdf/PageTree.h"

#include "common/Error.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace compactra::pdf {

namespace {

// A node with kids is a branch; anything else in the tree is taken for a page.
bool isBranch(QPDFObjectHandle node)
{
    return node.isDictionary() && node.getKey("/Kids").isArray();
}

} // namespace

void requireSoundPageTree(const std::filesystem::path& document)
{
    QPDF pdf;
    QPDFObjectHandle root;
    try {
        pdf.setSuppressWarnings(true);
        pdf.processFile(document.c_str());
        root = pdf.getRoot().getKey("/Pages");
    } catch (const std::exception&) {
        return; // damaged beyond what qpdf reads: the renderer gives its own verdict
    }

    // Depth first, without recursion: a branch is on the path while its kids are walked.
    struct Visit {
        QPDFObjectHandle branch;
        int nextKid = 0;
    };
    std::set<QPDFObjGen> onPath;
    std::set<QPDFObjGen> walked;
    std::vector<Visit> path;
    const auto enter = [&](QPDFObjectHandle node) {
        if (!isBranch(node))
            return;
        // Direct objects cannot refer to themselves; only indirect ones can repeat.
        if (node.isIndirect()) {
            const QPDFObjGen id = node.getObjGen();
            if (onPath.count(id) != 0)
                throw Error(ErrorKind::Malformed, "the document's page tree loops back on itself");
            if (!walked.insert(id).second)
                throw Error(ErrorKind::Malformed, "the document's page tree reaches one of its branches twice");
            onPath.insert(id);
        }
        path.push_back({node, 0});
    };
    try {
        enter(root);
        while (!path.empty()) {
            Visit& visit = path.back();
            QPDFObjectHandle kids = visit.branch.getKey("/Kids");
            if (visit.nextKid < kids.getArrayNItems()) {
                enter(kids.getArrayItem(visit.nextKid++));
                continue;
            }
            if (visit.branch.isIndirect())
                onPath.erase(visit.branch.getObjGen());
            path.pop_back();
        }
    } catch (const Error&) {
        throw;
    } catch (const std::exception&) {
        // An object qpdf cannot resolve: the renderer judges the document.
    }
}

std::int64_t strictPageCount(const std::filesystem::path& document)
{
    std::int64_t pages = 0;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(document.c_str());
        pages = static_cast<std::int64_t>(QPDFPageDocumentHelper(pdf).getAllPages().size());
        if (pdf.anyWarnings())
            throw Error(ErrorKind::Malformed, "qpdf reads it only by repairing it");
    } catch (const Error&) {
        throw;
    } catch (const std::exception& error) {
        throw Error(ErrorKind::Malformed, error.what());
    }
    return pages;
}

} // namespace compactra::pdf
