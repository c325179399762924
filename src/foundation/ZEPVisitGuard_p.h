// Internal, not API.
//
// Guards for walks that could come back on themselves: a nesting of calls that
// reaches something already being visited further up (a dictionary that holds itself,
// a parent asked through its virtual slot), and a chain of parents that loops.

#ifndef ZEPBASE_ZEPVISITGUARD_P_H
#define ZEPBASE_ZEPVISITGUARD_P_H

#include <QtCore/QtGlobal>

namespace zepguard {

// One visit in a chain of nested visits: what is visited and the visit that encloses
// it, innermost first. Frames live in the code that visits, and a chain links only
// frames that outlive it.
template <typename Key>
struct Frame
{
    Key key;
    const Frame* outer;
};

// True when `key` is the key (compared with ==) of `innermost` or of any frame that
// encloses it. Any record with a member `key` and a member `outer` pointing to a
// record of its own type is such a frame, so a chain that is not kept per thread
// (records that nested expansions of a text link to one another, say) is searched
// the same way: name its member `key`, link it through `outer`, and ask from the
// innermost record.
template <typename FrameType, typename Key>
bool chainHolds(const FrameType* innermost, const Key& key)
{
    for (const FrameType* frame = innermost; frame; frame = frame->outer) {
        if (frame->key == key)
            return true;
    }
    return false;
}

// A visit of `key` on this thread for the life of the guard, for the question "is
// this already being visited on this thread?". Each kind of visit passes its own Tag,
// a type from its unit's unnamed namespace: the kinds then keep separate stacks, and
// each stack stays internal to its unit (no exported symbol, the cheapest access).
template <typename Tag, typename Key>
class ThreadFrame
{
public:
    explicit ThreadFrame(Key key)
        : m_frame{key, s_innermost}
    {
        s_innermost = &m_frame;
    }
    ~ThreadFrame() { s_innermost = m_frame.outer; }
    ThreadFrame(const ThreadFrame&) = delete;
    ThreadFrame& operator=(const ThreadFrame&) = delete;

    // True while a guard of this kind for `key` is alive on this thread.
    static bool isVisiting(const Key& key) { return chainHolds(s_innermost, key); }

private:
    Frame<Key> m_frame;
    static thread_local const Frame<Key>* s_innermost;
};

template <typename Tag, typename Key>
thread_local const Frame<Key>* ThreadFrame<Tag, Key>::s_innermost = nullptr;

// Ends a walk up a chain of parents that comes back on itself, by Brent's cycle
// check: a mark is left on the walk's way and moved on after 1, 2, 4, ... steps.
// Coming back to the mark means the walk has gone all the way round the loop, so
// every node on the chain has been visited. Constant memory, and a number of steps
// linear in the length of the chain.
template <typename Node>
class ChainLoopGuard
{
public:
    explicit ChainLoopGuard(const Node* start)
        : m_mark(start)
    {
    }

    // To be called with each node the walk moves to; true when the walk has come
    // back to one it visited already.
    bool loopsAt(const Node* next)
    {
        if (next == m_mark)
            return true;
        if (++m_steps == m_stride) {
            m_mark = next;
            m_stride *= 2;
            m_steps = 0;
        }
        return false;
    }

private:
    const Node* m_mark;
    quint64 m_stride = 1;
    quint64 m_steps = 0;
};

} // namespace zepguard

#endif // ZEPBASE_ZEPVISITGUARD_P_H
