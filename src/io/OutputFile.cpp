#include "OutputFile.h"

#include <new>

#include "FilePrimitives.h"
#include "Temporaries.h"

namespace tbd {
namespace {

using platform::CFile;
using platform::EOutputKind;
using platform::SOutputTarget;

// Writes to an open file and keeps the first failure, with the system's words for it. A
// regular file (the temporary) takes bytes at any offset; a stream only in order.
class CFileSink final : public CByteSink {
public:
    CFileSink(const CFile& file, bool regular) : m_file(file), m_regular(regular) {}
    bool Write(const uint8_t* data, size_t n) override {
        if (!m_error.ok()) return false;
        // In order until bytes are placed: the file's own position is its end.
        if (m_placed) return WriteAt(m_end, data, n);
        m_error = platform::WriteAll(m_file, data, n);
        m_end += n;
        return m_error.ok();
    }
    bool CanPlace() const override { return m_regular; }
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) override {
        if (!m_error.ok() || !m_regular) return false;
        m_placed = true;
        m_error = platform::WriteAllAt(m_file, offset, data, n);
        if (m_error.ok() && offset + n > m_end) m_end = offset + n;
        return m_error.ok();
    }
    const CStatus& Error() const { return m_error; }

private:
    const CFile& m_file;
    bool m_regular;
    bool m_placed = false;
    uint64_t m_end = 0;
    CStatus m_error;
};

// Runs the producer; its failure to write is reported with the sink's own reason, and an
// exception becomes a status.
CStatus Produce(ProduceBytes produce, CFileSink& sink) {
    CStatus st;
    try {
        st = produce(sink);
    } catch (const std::bad_alloc&) {
        st = CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory for the output");
    } catch (...) {
        st = CStatus::Fail(EStatus::Internal, "unexpected failure while writing the output");
    }
    if (!st.ok() && !sink.Error().ok()) st = sink.Error();
    return st.About(ESubject::Output);
}

// The temporary file beside the target: created under a fresh unpredictable name, recorded
// so that an interrupted program can remove it, and closed and removed on every way out
// unless it took the target's place.
class CTemporaryFile {
public:
    CTemporaryFile() = default;
    ~CTemporaryFile() {
        if (m_created) {
            (void)m_file.Close();
            platform::RemoveFile(m_path);
        }
        UnregisterTemporary(m_slot);
    }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    CStatus Create(const SOutputTarget& target) {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        NativePath stem(1, NativeChar('.'));
        stem += NameOf(target.path);
        for (const char* c = ".tmp-"; *c != '\0'; ++c) stem += NativeChar(*c);
        CStatus st;
        for (int attempt = 0; attempt < 16; ++attempt) {
            uint8_t random[12];
            if (!platform::RandomBytes(random, sizeof random))
                return CStatus::Fail(EStatus::WriteOutput, "cannot create the output: no random numbers for its name",
                                     ESubject::Output);
            NativePath name = stem;
            for (uint8_t r : random) name += NativeChar(kLetters[r % 36]);
            name = SiblingOf(target.path, name);
            bool taken = false;
            st = platform::CreateExclusive(name, m_file, taken);
            if (st.ok()) {
                m_path = std::move(name);
                m_created = true;
                m_slot = RegisterTemporary(m_path);
                return st;
            }
            if (!taken) return st;
        }
        return st;
    }

    const CFile& File() const { return m_file; }

    CStatus Commit(const SOutputTarget& target) {
        CStatus st;
        st = platform::GiveFinalAttributes(m_file, target);
        if (st.ok()) st = platform::FinishWriting(m_file);
        if (st.ok()) st = platform::MoveIntoPlace(m_path, target);
        if (st.ok()) m_created = false;  // it is the target now
        return st;
    }

private:
    CFile m_file;
    NativePath m_path;
    bool m_created = false;
    int m_slot = -1;
};

CStatus WriteThrough(SOutputTarget& target, ProduceBytes produce) {
    CFile file;
    CStatus st = platform::OpenStreamForWriting(target, file);
    if (!st.ok()) return st;
    CFileSink sink(file, false);
    st = Produce(produce, sink);
    const CStatus closed = file.Close();
    return st.ok() ? closed : st;
}

CStatus Replace(const SOutputTarget& target, ProduceBytes produce) {
    CTemporaryFile temp;
    CStatus st = temp.Create(target);
    if (!st.ok()) return st;
    CFileSink sink(temp.File(), true);
    if (!(st = Produce(produce, sink)).ok()) return st;
    return temp.Commit(target);
}

CStatus Refuse(const char* why) { return CStatus::Fail(EStatus::WriteOutput, why, ESubject::Output); }

}  // namespace

CStatus WriteOutputFile(const NativePath& path, ProduceBytes produce) {
    if (path.empty()) return CStatus::Fail(EStatus::InvalidPath, "empty output path", ESubject::Output);
    try {
        SOutputTarget target;
        CStatus st = platform::ProbeOutput(path, target);
        if (!st.ok()) return st;
        switch (target.kind) {
            case EOutputKind::Directory: return Refuse("the output is a folder");
            case EOutputKind::Other: return Refuse("the output is neither a file nor a stream");
            case EOutputKind::Stream: return WriteThrough(target, produce);
            case EOutputKind::Regular:
                if (target.readOnly) return Refuse("the output is read-only");
                return Replace(target, produce);
            case EOutputKind::Absent: return Replace(target, produce);
        }
        return CStatus::Fail(EStatus::Internal, "unknown kind of output", ESubject::Output);
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate memory for the output", ESubject::Output);
    }
}

}  // namespace tbd
