#include "pdf/PdfPictures.h"

#include "common/Error.h"
#include "common/OrderedPipeline.h"
#include "common/ParallelFor.h"
#include "common/ProgressSink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace compactra::pdf {

namespace {

// The decoded bytes one content stream (a page's, or a form's) may take: far
// beyond any real page, and a stream that inflates past it is a bomb.
constexpr std::size_t kMaxContentBytes = std::size_t{256} << 20;
// Operators read in all content streams of the document together, forms counted
// each time they are drawn: a form drawing a form a thousand times, nested a few
// levels deep, otherwise keeps the walk going for hours.
constexpr std::uint64_t kMaxOperators = 50'000'000;
// Forms within forms; real documents nest a handful.
constexpr int kMaxFormDepth = 32;
// Forms drawn in the whole document: each draw reads the form's stream again, so
// a few forms that each draw the next ten times would take hours to walk; a logo
// on each of ten thousand pages is well within it.
constexpr std::uint64_t kMaxFormDraws = 100'000;

// Collects decoded stream data, refusing more than `limit` bytes. qpdf may catch
// what a pipeline throws and report a failed decode instead, so the overflow is
// also kept for the caller to ask.
class BoundedBuffer : public Pipeline {
public:
    explicit BoundedBuffer(std::size_t limit) : Pipeline("bounded buffer", nullptr), m_limit(limit) {}

    void write(unsigned char const* data, size_t length) override
    {
        if (m_overflowed || length > m_limit - m_data.size()) {
            m_overflowed = true;
            throw Error(ErrorKind::LimitExceeded, "a stream of the document is too large to process");
        }
        m_data.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}

    bool overflowed() const { return m_overflowed; }
    std::string& data() { return m_data; }

private:
    std::size_t m_limit;
    std::string m_data;
    bool m_overflowed = false;
};

// Decoded stream data within `limit`; nothing when it does not decode.
std::optional<std::string> decodedData(QPDFObjectHandle stream, std::size_t limit)
{
    BoundedBuffer buffer(limit);
    bool attempted = false;
    bool ok = false;
    try {
        ok = stream.pipeStreamData(&buffer, &attempted, 0, qpdf_dl_generalized, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (buffer.overflowed())
        throw Error(ErrorKind::LimitExceeded, "a stream of the document is too large to process");
    if (!ok || !attempted)
        return std::nullopt;
    return std::move(buffer.data());
}

// A transformation matrix [a b c d e f] (ISO 32000-1, 8.3.4).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This matrix applied first, then `then`.
    Matrix times(const Matrix& then) const
    {
        return {a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c,
                c * then.b + d * then.d, e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
};

std::optional<Matrix> matrixOf(QPDFObjectHandle array)
{
    if (!array.isArray() || array.getArrayNItems() != 6)
        return std::nullopt;
    double values[6];
    for (int i = 0; i < 6; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.getValueAsNumber(values[i]))
            return std::nullopt;
    }
    return Matrix{values[0], values[1], values[2], values[3], values[4], values[5]};
}

bool isSubtype(QPDFObjectHandle stream, const char* subtype)
{
    return stream.isStream() && stream.getDict().getKey("/Subtype").isNameAndEquals(subtype);
}

// A page's own value of `key`, or the nearest one its parents in the page tree give.
QPDFObjectHandle inherited(QPDFObjectHandle page, const char* key)
{
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle node = page; node.isDictionary(); node = node.getKey("/Parent")) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
            break;
        QPDFObjectHandle value = node.getKey(key);
        if (!value.isNull())
            return value;
    }
    return QPDFObjectHandle::newNull();
}

struct Placement {
    ShownSize shown;
    bool uncertain = false; // also drawn where its size is not worked out
};

// Walks what the pages draw, tracking the transformation matrix through q, Q, cm
// and forms, and notes each picture's largest placement.
class PlacementWalk : public QPDFObjectHandle::ParserCallbacks {
public:
    PlacementWalk(QPDF& pdf, const ProgressSink* progress) : m_pdf(pdf), m_progress(progress) {}

    void walkPage(QPDFObjectHandle page)
    {
        QPDFObjectHandle resources = inherited(page, "/Resources");
        std::string data;
        QPDFObjectHandle contents = page.getKey("/Contents");
        if (contents.isStream())
            contents = QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{contents});
        if (contents.isArray()) {
            for (int i = 0; i < contents.getArrayNItems(); ++i) {
                QPDFObjectHandle part = contents.getArrayItem(i);
                if (!part.isStream())
                    continue;
                const std::optional<std::string> decoded = decodedData(part, kMaxContentBytes - data.size());
                if (!decoded) {
                    // The writer copies what it cannot decode as it is; the page's
                    // pictures stay as they are, since where they go is unknown.
                    markUncertain(resources, 0);
                    return;
                }
                data += *decoded;
                data += '\n'; // streams split anywhere between tokens
            }
        }
        walk(data, resources, Matrix{}, 0);
        markAppearancesUncertain(page);
    }

    // Pictures reachable from `root` (resources, appearance dictionaries, forms)
    // whose size there is not worked out.
    void markUncertain(QPDFObjectHandle root, int depth)
    {
        if (depth > kMaxFormDepth * 4)
            return;
        if (root.isIndirect() && !m_uncertainWalked.insert(root.getObjGen()).second)
            return;
        if (isSubtype(root, "/Image")) {
            m_placements[root.getObjGen()].uncertain = true;
            return;
        }
        if (root.isStream()) {
            markUncertain(root.getDict(), depth + 1);
        } else if (root.isDictionary()) {
            // An annotation refers to its page, which is walked on its own.
            QPDFObjectHandle type = root.getKey("/Type");
            if (type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages"))
                return;
            for (const std::string& key : root.getKeys()) {
                if (key != "/Parent")
                    markUncertain(root.getKey(key), depth + 1);
            }
        } else if (root.isArray()) {
            for (int i = 0; i < root.getArrayNItems(); ++i)
                markUncertain(root.getArrayItem(i), depth + 1);
        }
    }

    // The pictures of `page`'s annotation appearances: drawn where the viewer puts them.
    void markAppearancesUncertain(QPDFObjectHandle page)
    {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            return;
        for (int i = 0; i < annotations.getArrayNItems(); ++i) {
            QPDFObjectHandle annotation = annotations.getArrayItem(i);
            if (annotation.isDictionary())
                markUncertain(annotation.getKey("/AP"), 0);
        }
    }

    // A page that is not walked: whatever it could draw other than through its
    // XObjects (its annotations, patterns, glyphs, soft masks) is not worked out.
    void markUnwalked(QPDFObjectHandle page)
    {
        QPDFObjectHandle resources = inherited(page, "/Resources");
        if (resources.isDictionary()) {
            for (const char* key : {"/Pattern", "/Font", "/ExtGState", "/Shading"})
                markUncertain(resources.getKey(key), 0);
        }
        markAppearancesUncertain(page);
    }

    std::map<QPDFObjGen, Placement>& placements() { return m_placements; }

    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (++m_operators > kMaxOperators)
            throw Error(ErrorKind::LimitExceeded, "the document's drawing is too complex to process");
        if (!object.isOperator()) {
            if (m_operands.size() < 8)
                m_operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        Frame& frame = m_frames.back();
        if (op == "q") {
            frame.saved.push_back(frame.ctm);
        } else if (op == "Q") {
            if (!frame.saved.empty()) {
                frame.ctm = frame.saved.back();
                frame.saved.pop_back();
            }
        } else if (op == "cm" && m_operands.size() == 6) {
            if (const std::optional<Matrix> m = matrixOf(QPDFObjectHandle::newArray(m_operands)))
                frame.ctm = m->times(frame.ctm);
        } else if (op == "Do" && m_operands.size() == 1 && m_operands[0].isName()) {
            draw(m_operands[0].getName());
        }
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    struct Frame {
        QPDFObjectHandle resources;
        Matrix ctm;
        std::vector<Matrix> saved;
        int depth = 0;
    };

    void walk(const std::string& data, QPDFObjectHandle resources, const Matrix& ctm, int depth)
    {
        if (m_progress)
            m_progress->throwIfCancelled();
        // Pictures that patterns, Type 3 glyphs and soft masks draw are not followed.
        if (resources.isDictionary()) {
            for (const char* key : {"/Pattern", "/Font", "/ExtGState", "/Shading"})
                markUncertain(resources.getKey(key), 0);
        }
        std::vector<QPDFObjectHandle> savedOperands;
        savedOperands.swap(m_operands);
        m_frames.push_back({resources, ctm, {}, depth});
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&m_pdf, data);
        try {
            stream.parseAsContents(this);
        } catch (...) {
            m_frames.pop_back();
            stream.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            throw;
        }
        // The walk's own copy leaves nothing behind in the document's memory.
        stream.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        m_frames.pop_back();
        m_operands.swap(savedOperands);
    }

    void draw(const std::string& name)
    {
        Frame& frame = m_frames.back();
        if (!frame.resources.isDictionary())
            return;
        QPDFObjectHandle xobjects = frame.resources.getKey("/XObject");
        if (!xobjects.isDictionary())
            return;
        QPDFObjectHandle xobject = xobjects.getKey(name);
        if (isSubtype(xobject, "/Image")) {
            // The picture fills the unit square: its sides are the matrix's two rows.
            Placement& placement = m_placements[xobject.getObjGen()];
            placement.shown.width = std::max(placement.shown.width, std::hypot(frame.ctm.a, frame.ctm.b));
            placement.shown.height = std::max(placement.shown.height, std::hypot(frame.ctm.c, frame.ctm.d));
            return;
        }
        if (!isSubtype(xobject, "/Form"))
            return;
        const QPDFObjGen id = xobject.getObjGen();
        if (frame.depth >= kMaxFormDepth || m_formsOnPath.count(id) != 0) {
            markUncertain(xobject, 0);
            return;
        }
        QPDFObjectHandle dictionary = xobject.getDict();
        Matrix ctm = frame.ctm;
        if (const std::optional<Matrix> m = matrixOf(dictionary.getKey("/Matrix")))
            ctm = m->times(ctm);
        QPDFObjectHandle resources = dictionary.getKey("/Resources");
        if (!resources.isDictionary())
            resources = frame.resources; // older files let forms use the page's
        const std::optional<std::string> data = decodedData(xobject, kMaxContentBytes);
        if (!data) {
            markUncertain(xobject, 0);
            return;
        }
        if (++m_formDraws > kMaxFormDraws)
            throw Error(ErrorKind::LimitExceeded, "the document's drawing is too complex to process");
        const int depth = frame.depth + 1;
        m_formsOnPath.insert(id);
        walk(*data, resources, ctm, depth);
        m_formsOnPath.erase(id);
    }

    QPDF& m_pdf;
    const ProgressSink* m_progress;
    std::map<QPDFObjGen, Placement> m_placements;
    std::set<QPDFObjGen> m_uncertainWalked;
    std::set<QPDFObjGen> m_formsOnPath;
    std::vector<Frame> m_frames;
    std::vector<QPDFObjectHandle> m_operands;
    std::uint64_t m_operators = 0;
    std::uint64_t m_formDraws = 0;
};

// The component count of a picture's colour space when it is one the JPEG
// encoder writes faithfully (grey or RGB), else nothing.
std::optional<int> plainComponents(QPDFObjectHandle space)
{
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "/DeviceGray" || name == "/CalGray")
            return 1;
        if (name == "/DeviceRGB" || name == "/CalRGB")
            return 3;
        return std::nullopt;
    }
    if (space.isArray() && space.getArrayNItems() >= 1) {
        QPDFObjectHandle family = space.getArrayItem(0);
        if (family.isNameAndEquals("/CalGray"))
            return 1;
        if (family.isNameAndEquals("/CalRGB"))
            return 3;
        if (family.isNameAndEquals("/ICCBased") && space.getArrayNItems() == 2 && space.getArrayItem(1).isStream()) {
            QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
            if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3))
                return static_cast<int>(n.getIntValue());
        }
    }
    return std::nullopt;
}

// The single filter of a stream, "" for none; nothing for a chain of several.
std::optional<std::string> singleFilter(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isNull())
        return std::string();
    if (filter.isArray() && filter.getArrayNItems() == 0)
        return std::string();
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    if (filter.isName())
        return filter.getName();
    return std::nullopt;
}

// A picture the JPEG encoder can take over: what is known of it before its data is read.
struct Candidate {
    QPDFObjGen id;
    bool jpeg = false;
    PictureSize stored;
    int components = 0;
    ShownSize shown;
    std::uint64_t cost = 0;
};

std::optional<Candidate> candidateFor(QPDFObjectHandle picture, const Placement& placement)
{
    if (placement.uncertain || placement.shown.width <= 0 || placement.shown.height <= 0)
        return std::nullopt;
    QPDFObjectHandle dictionary = picture.getDict();
    if (dictionary.getKey("/ImageMask").isBool() && dictionary.getKey("/ImageMask").getBoolValue())
        return std::nullopt;
    // A colour-key mask names exact sample values, which a lossy encoding moves;
    // a decode array or JPX data would need their own handling.
    if (dictionary.getKey("/Mask").isArray() || !dictionary.getKey("/Decode").isNull() || dictionary.hasKey("/SMaskInData"))
        return std::nullopt;
    QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
    QPDFObjectHandle width = dictionary.getKey("/Width");
    QPDFObjectHandle height = dictionary.getKey("/Height");
    if (!bits.isInteger() || bits.getIntValue() != 8 || !width.isInteger() || !height.isInteger())
        return std::nullopt;
    if (width.getIntValue() < 1 || height.getIntValue() < 1 || width.getIntValue() > 65535 || height.getIntValue() > 65535)
        return std::nullopt;
    const std::optional<int> components = plainComponents(dictionary.getKey("/ColorSpace"));
    const std::optional<std::string> filter = singleFilter(dictionary);
    if (!components || !filter)
        return std::nullopt;
    Candidate candidate;
    if (*filter == "/DCTDecode")
        candidate.jpeg = true;
    else if (*filter != "/FlateDecode" && *filter != "/LZWDecode" && !filter->empty())
        return std::nullopt;
    candidate.id = picture.getObjGen();
    candidate.stored = {static_cast<int>(width.getIntValue()), static_cast<int>(height.getIntValue())};
    candidate.components = *components;
    candidate.shown = placement.shown;
    candidate.cost = std::uint64_t(candidate.stored.width) * std::uint64_t(candidate.stored.height) * 4;
    return candidate;
}

struct Recoded {
    std::optional<std::string> jpeg;
    std::size_t storedBytes = 0;
};

void openDocument(QPDF& pdf, const std::filesystem::path& document)
{
    pdf.setSuppressWarnings(true);
    pdf.processFile(document.c_str());
}

// Whether `resources`, or those of the forms they name, name a picture of at least
// kDrawingCopyMinPixels.
bool reachesLargePicture(QPDFObjectHandle resources, std::set<QPDFObjGen>& seen, int depth)
{
    if (!resources.isDictionary() || depth > kMaxFormDepth)
        return false;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return false;
    for (const std::string& key : xobjects.getKeys()) {
        QPDFObjectHandle xobject = xobjects.getKey(key);
        if (!xobject.isStream() || (xobject.isIndirect() && !seen.insert(xobject.getObjGen()).second))
            continue;
        QPDFObjectHandle dictionary = xobject.getDict();
        if (isSubtype(xobject, "/Image")) {
            QPDFObjectHandle width = dictionary.getKey("/Width");
            QPDFObjectHandle height = dictionary.getKey("/Height");
            if (width.isInteger() && height.isInteger()
                && double(width.getIntValue()) * double(height.getIntValue()) >= double(kDrawingCopyMinPixels))
                return true;
        } else if (isSubtype(xobject, "/Form") && reachesLargePicture(dictionary.getKey("/Resources"), seen, depth + 1)) {
            return true;
        }
    }
    return false;
}

// What the walk of a document found: the pictures that may be shrunk, with what is
// known of them before their data is read.
struct Survey {
    std::vector<Candidate> candidates;
    std::size_t pictures = 0; // drawn pictures looked at
    std::size_t pages = 0;
};

Survey survey(QPDF& pdf, const std::filesystem::path& document, const ProgressSink* progress)
{
    Survey found;
    try {
        openDocument(pdf, document);
        std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        found.pages = pages.size();
        PlacementWalk walk(pdf, progress);
        for (QPDFObjectHandle& page : pages)
            walk.walkPage(page);
        QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
        if (form.isDictionary())
            walk.markUncertain(form.getKey("/DR"), 0);
        for (const auto& [id, placement] : walk.placements()) {
            ++found.pictures;
            if (std::optional<Candidate> candidate = candidateFor(pdf.getObjectByObjGen(id), placement))
                found.candidates.push_back(*candidate);
        }
    } catch (const Error&) {
        throw;
    } catch (const QPDFExc& failure) {
        if (failure.getErrorCode() == qpdf_e_password)
            throw Error(ErrorKind::Unsupported, "the document is protected by a password");
        throw Error(ErrorKind::Malformed, std::string("the document cannot be read: ") + failure.getMessageDetail());
    } catch (const std::exception& failure) {
        throw Error(ErrorKind::Malformed, std::string("the document cannot be read: ") + failure.what());
    }
    if (found.pages == 0)
        throw Error(ErrorKind::Malformed, "the document has no pages");
    return found;
}

// The pictures' stored data, each worker reading from its own copy of the document
// model: qpdf's objects are not shared between threads.
class PictureReaders {
public:
    PictureReaders(const std::filesystem::path& document, unsigned threads) : m_document(document), m_readers(threads) {}

    // The stored picture of `candidate`, and the bytes its stream takes; nothing when
    // qpdf cannot read it, and it stays as it is.
    std::optional<StoredPicture> read(const Candidate& candidate, unsigned worker, std::size_t& storedBytes)
    {
        StoredPicture picture;
        picture.jpeg = candidate.jpeg;
        picture.size = candidate.stored;
        picture.components = candidate.components;
        const std::size_t expected = std::size_t(candidate.stored.width) * candidate.stored.height * candidate.components;
        try {
            if (!m_readers[worker]) {
                m_readers[worker] = std::make_unique<QPDF>();
                openDocument(*m_readers[worker], m_document);
            }
            QPDFObjectHandle stream = m_readers[worker]->getObjectByObjGen(candidate.id);
            std::shared_ptr<Buffer> raw = stream.getRawStreamData();
            storedBytes = raw->getSize();
            if (candidate.jpeg) {
                picture.bytes.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
            } else {
                raw.reset();
                // Rows past the stated size are never drawn; more than that is a bomb.
                std::optional<std::string> rows = decodedData(stream, expected + 65536);
                if (!rows)
                    return std::nullopt;
                picture.bytes = std::move(*rows);
            }
        } catch (const Error&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return picture;
    }

private:
    std::filesystem::path m_document;
    std::vector<std::unique_ptr<QPDF>> m_readers;
};

// Puts into `pdf` each picture that `recode(i, worker)`, run on `threads` workers,
// made smaller than it was stored; the number replaced.
std::size_t replacePictures(QPDF& pdf, const std::vector<Candidate>& candidates, unsigned threads, const KeepTextOptions& options,
                            const std::function<PictureSize(const Candidate&)>& targetOf,
                            const std::function<Recoded(std::size_t index, unsigned worker)>& recode)
{
    std::vector<Recoded> results(candidates.size());
    PipelineOptions pipeline;
    pipeline.threads = threads;
    pipeline.budget = options.memory / 2;
    pipeline.stop = options.progress;
    std::size_t done = 0;
    std::size_t rewritten = 0;
    runOrderedPipeline(
        candidates.size(), pipeline, [&](std::size_t i) { return candidates[i].cost; },
        [&](std::size_t i, unsigned worker) { results[i] = recode(i, worker); },
        [&](std::size_t i) {
            Recoded& result = results[i];
            if (result.jpeg && keepsPicture(result.jpeg->size(), result.storedBytes)) {
                const PictureSize target = targetOf(candidates[i]);
                QPDFObjectHandle stream = pdf.getObjectByObjGen(candidates[i].id);
                stream.replaceStreamData(*result.jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
                QPDFObjectHandle dictionary = stream.getDict();
                dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(target.width));
                dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(target.height));
                ++rewritten;
            }
            result = Recoded();
            ++done;
            if (options.onPicture)
                options.onPicture(done, candidates.size());
        });
    return rewritten;
}

// Writes `pdf` into the open file `output` and reads it back: what is offered must
// open as the same document.
void writeCopy(QPDF& pdf, int output, std::size_t pages)
{
    try {
        const int copy = dup(output);
        FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (!file) {
            if (copy >= 0)
                close(copy);
            throw Error(ErrorKind::Io, "Cannot write the new document");
        }
        QPDFWriter writer(pdf);
        writer.setOutputFile("the new document", file, true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.setRecompressFlate(true);
        // The same input gives the same bytes; an encrypted copy needs a fresh identifier.
        if (!pdf.isEncrypted())
            writer.setDeterministicID(true);
        writer.write();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& failure) {
        throw Error(ErrorKind::Malformed, std::string("the document cannot be written: ") + failure.what());
    }

    try {
        QPDF copy;
        copy.setSuppressWarnings(true);
        const std::string self = "/proc/self/fd/" + std::to_string(output);
        copy.processFile(self.c_str());
        if (copy.getAllPages().size() != pages)
            throw Error(ErrorKind::Malformed, "the new document lost pages");
    } catch (const Error&) {
        throw;
    } catch (const std::exception& failure) {
        throw Error(ErrorKind::Malformed, std::string("the new document does not read back: ") + failure.what());
    }
}

std::uint64_t pixelBytes(const image::Image& image)
{
    std::uint64_t bytes = 0;
    for (const image::Frame& frame : image.frames)
        bytes += frame.pixels.size();
    return bytes;
}

} // namespace

PictureSize pictureTarget(PictureSize stored, ShownSize shown, double pixelsPerInch)
{
    const auto side = [pixelsPerInch](int pixels, double points) {
        const double wanted = std::ceil(points / 72 * pixelsPerInch);
        if (!(wanted < pixels)) // also NaN
            return pixels;
        return std::max(1, static_cast<int>(wanted));
    };
    return {side(stored.width, shown.width), side(stored.height, shown.height)};
}

bool keepsPicture(std::size_t encodedBytes, std::size_t storedBytes)
{
    return encodedBytes < storedBytes;
}

KeepTextReport rewriteKeepingText(const std::filesystem::path& document, int output, const KeepTextOptions& options)
{
    QPDF pdf;
    const Survey found = survey(pdf, document, options.progress);
    KeepTextReport report;
    report.pictures = found.pictures;
    report.pages = found.pages;
    const unsigned threads = parallelThreads(found.candidates.size(), options.threads);
    {
        PictureReaders readers(document, threads);
        MemoryBudget memory(options.memory);
        const auto targetOf = [](const Candidate& candidate) { return pictureTarget(candidate.stored, candidate.shown); };
        report.rewritten = replacePictures(pdf, found.candidates, threads, options, targetOf, [&](std::size_t i, unsigned worker) {
            Recoded result;
            if (std::optional<StoredPicture> picture = readers.read(found.candidates[i], worker, result.storedBytes))
                result.jpeg = recodePicture(*picture, targetOf(found.candidates[i]), options.jpegQuality, &memory);
            return result;
        });
    }
    if (options.progress)
        options.progress->throwIfCancelled();
    writeCopy(pdf, output, found.pages);
    return report;
}

// What a copier keeps of one picture between copies.
struct KeptPicture {
    bool undecodable = false;
    std::size_t storedBytes = 0;
    std::optional<image::Image> pixels; // at the largest target, while they fit
    MemoryBudget::Hold share;
    MemoryBudget::Hold memory;
};

struct KeepTextCopier::State {
    State(const std::filesystem::path& document, const KeepTextOptions& options, double largestPixelsPerInch)
        : document(document)
        , options(options)
        , largest(largestPixelsPerInch)
        , found(survey(walked, document, options.progress))
        , threads(parallelThreads(found.candidates.size(), options.threads))
        , readers(document, threads)
        , memory(options.memory)
        , share(options.memory / 2)
        , kept(found.candidates.size())
    {
    }

    // The pixels of picture `i` at its largest target, decoded once and kept while
    // they fit their share; nothing when it does not decode.
    std::optional<image::Image> pixels(std::size_t i, unsigned worker, MemoryBudget::Hold& hold)
    {
        KeptPicture& picture = kept[i];
        if (picture.undecodable)
            return std::nullopt;
        if (picture.pixels) {
            hold.add(pixelBytes(*picture.pixels), "a picture of the document");
            return picture.pixels;
        }
        const Candidate& candidate = found.candidates[i];
        const PictureSize target = pictureTarget(candidate.stored, candidate.shown, largest);
        std::optional<StoredPicture> stored = readers.read(candidate, worker, picture.storedBytes);
        std::optional<image::Image> decoded;
        if (stored)
            decoded = decodePicture(*stored, target, hold);
        if (!decoded) {
            picture.undecodable = true;
            return std::nullopt;
        }
        stored.reset();
        const std::uint64_t bytes = pixelBytes(*decoded);
        MemoryBudget::Hold toShare(&share);
        MemoryBudget::Hold toMemory(&memory);
        if (toShare.tryAdd(bytes) && toMemory.tryAdd(bytes)) {
            picture.pixels = decoded;
            picture.share = std::move(toShare);
            picture.memory = std::move(toMemory);
        }
        return decoded;
    }

    std::filesystem::path document;
    KeepTextOptions options;
    double largest;
    QPDF walked;
    Survey found;
    unsigned threads;
    PictureReaders readers;
    MemoryBudget memory;
    MemoryBudget share;
    std::vector<KeptPicture> kept;
};

KeepTextCopier::KeepTextCopier(const std::filesystem::path& document, const KeepTextOptions& options, double largestPixelsPerInch)
    : m_state(std::make_unique<State>(document, options, largestPixelsPerInch))
{
}

KeepTextCopier::~KeepTextCopier() = default;

KeepTextReport KeepTextCopier::write(int output, int jpegQuality, double pixelsPerInch)
{
    State& state = *m_state;
    // Each copy starts from the document as it is stored, whatever the copy before changed.
    QPDF pdf;
    try {
        openDocument(pdf, state.document);
    } catch (const std::exception& failure) {
        throw Error(ErrorKind::Malformed, std::string("the document cannot be read: ") + failure.what());
    }
    KeepTextReport report;
    report.pictures = state.found.pictures;
    report.pages = state.found.pages;
    const auto targetOf = [pixelsPerInch](const Candidate& candidate) {
        return pictureTarget(candidate.stored, candidate.shown, pixelsPerInch);
    };
    report.rewritten = replacePictures(pdf, state.found.candidates, state.threads, state.options, targetOf, [&](std::size_t i, unsigned worker) {
        Recoded result;
        MemoryBudget::Hold hold(&state.memory);
        if (std::optional<image::Image> pixels = state.pixels(i, worker, hold)) {
            result.jpeg = encodePicture(std::move(*pixels), targetOf(state.found.candidates[i]), jpegQuality);
            result.storedBytes = state.kept[i].storedBytes;
        }
        return result;
    });
    if (state.options.progress)
        state.options.progress->throwIfCancelled();
    writeCopy(pdf, output, state.found.pages);
    return report;
}

std::optional<std::string> copyForDrawing(const std::filesystem::path& document, const DrawingCopyOptions& options)
{
    try {
        QPDF pdf;
        openDocument(pdf, document);
        if (pdf.isEncrypted())
            return std::nullopt;
        const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        std::vector<bool> walked(pages.size(), false);
        bool anyWalked = false;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // A page in units other than points is drawn at another scale than asked.
            if (!inherited(pages[i], "/UserUnit").isNull())
                return std::nullopt;
            std::set<QPDFObjGen> seen;
            walked[i] = reachesLargePicture(inherited(pages[i], "/Resources"), seen, 0)
                && !(options.drawnElsewhere && options.drawnElsewhere(static_cast<int>(i)));
            anyWalked = anyWalked || walked[i];
        }
        if (!anyWalked)
            return std::nullopt;

        PlacementWalk walk(pdf, nullptr);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (walked[i])
                walk.walkPage(pages[i]);
            else
                walk.markUnwalked(pages[i]);
        }
        QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
        if (form.isDictionary())
            walk.markUncertain(form.getKey("/DR"), 0);

        MemoryBudget memory(options.memory);
        std::uintmax_t copyBytes = std::filesystem::file_size(document);
        std::size_t replaced = 0;
        for (const auto& [id, placement] : walk.placements()) {
            QPDFObjectHandle stream = pdf.getObjectByObjGen(id);
            const std::optional<Candidate> candidate = candidateFor(stream, placement);
            QPDFObjectHandle dictionary = stream.getDict();
            // Masks drawn at another size than their picture, and parameters a JPEG
            // decoder does not read, are the renderer's to combine.
            if (!candidate || !candidate->jpeg || !dictionary.getKey("/SMask").isNull() || !dictionary.getKey("/Mask").isNull()
                || !dictionary.getKey("/DecodeParms").isNull())
                continue;
            const PictureSize covered{static_cast<int>(std::min(std::ceil(placement.shown.width * options.pixelsPerPoint), 65536.0)),
                                      static_cast<int>(std::min(std::ceil(placement.shown.height * options.pixelsPerPoint), 65536.0))};
            const int eighths = eighthsKeeping(candidate->stored, covered);
            if (eighths > 4)
                continue; // less than half on a side: the renderer's own work is near ours
            copyBytes += std::uintmax_t(candidate->stored.width) * std::uintmax_t(candidate->stored.height)
                * std::uintmax_t(candidate->components) * std::uintmax_t(eighths) * std::uintmax_t(eighths) / 64;
            if (copyBytes > kDrawingCopyMaxBytes)
                return std::nullopt;
            StoredPicture picture;
            picture.jpeg = true;
            picture.size = candidate->stored;
            picture.components = candidate->components;
            const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
            picture.bytes.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
            const std::optional<PictureSamples> samples = decodeScaled(picture, eighths, &memory);
            if (!samples)
                continue;
            stream.replaceStreamData(samples->bytes, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(samples->size.width));
            dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(samples->size.height));
            ++replaced;
        }
        // A document qpdf had to repair may not be the one the renderer reads.
        if (replaced == 0 || pdf.anyWarnings())
            return std::nullopt;

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Everything but the pictures goes over as it is stored.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.write();
        if (pdf.anyWarnings())
            return std::nullopt;
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
    } catch (const std::exception&) {
        // Whatever cannot be read or held here, the renderer judges in the original.
        return std::nullopt;
    }
}

} // namespace compactra::pdf
