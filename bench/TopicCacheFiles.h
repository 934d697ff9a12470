#pragma once

namespace cadrix::bench {

// The cache files of a history whose `pages` pages were all tagged, written for the selected
// browser into the support folder: the page-topic and engagement caches with one record per page,
// an edge list per topic, and eight full node lists.
void writeTopicCacheFiles(int pages);

} // namespace cadrix::bench
