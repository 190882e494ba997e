// Writes the related-words table from WordNet's noun database (data.noun): noun synsets in file
// order as senses, their hypernyms ("@") and instance hypernyms ("@i") as parents, and every
// lemma (lowercased, underscores as spaces) with the senses it names.
//   make-related-words <data.noun> <out.gz>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Synset {
    std::string offset;
    std::vector<std::string> lemmas;
    std::vector<std::string> parents;  // offsets
};

// Reads the fields strictly in order, since each count tells how many groups follow it. Returns
// false when a field is missing or the type is not "n"; the synset may then be partly filled.
bool parseSynset(const std::string& line, Synset& synset) {
    // The gloss after the bar is free text and is cut off; a line without one is kept whole.
    std::istringstream in(line.substr(0, line.find(" | ")));
    std::string lexFile, type, countHex;
    if (!(in >> synset.offset >> lexFile >> type >> countHex) || type != "n") return false;
    // The word count is hexadecimal, so "0a" means ten lemmas, while the pointer count further
    // down is decimal.
    const int words = std::stoi(countHex, nullptr, 16);
    for (int i = 0; i < words; ++i) {
        std::string lemma, lexId;
        if (!(in >> lemma >> lexId)) return false;
        std::transform(lemma.begin(), lemma.end(), lemma.begin(),
                       [](unsigned char c) { return c == '_' ? ' ' : char(std::tolower(c)); });
        synset.lemmas.push_back(lemma);
    }
    int pointers = 0;
    if (!(in >> pointers)) return false;
    for (int i = 0; i < pointers; ++i) {
        std::string symbol, target, pos, sourceTarget;
        if (!(in >> symbol >> target >> pos >> sourceTarget)) return false;
        // Other pointers are still read in full, to keep the stream aligned with the next group of
        // four.
        if ((symbol == "@" || symbol == "@i") && pos == "n") synset.parents.push_back(target);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make-related-words <data.noun> <out.gz>\n";
        return 2;
    }
    std::ifstream data(argv[1]);
    if (!data) {
        std::cerr << "make-related-words: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Synset> synsets;
    std::unordered_map<std::string, int> index;
    for (std::string line; std::getline(data, line);) {
        if (line.empty() || line[0] == ' ') continue;  // the licence header
        Synset synset;
        if (!parseSynset(line, synset)) {
            std::cerr << "make-related-words: bad line: " << line.substr(0, 60) << "\n";
            return 1;
        }
        // A synset's position in the vector is its sense number, and this maps its file offset to
        // that number.
        index.emplace(synset.offset, int(synsets.size()));
        synsets.push_back(std::move(synset));
    }

    std::string text =
        "related-words from WordNet 3.0 nouns\nS " + std::to_string(synsets.size()) + "\n";
    // The sorted map puts the words in byte order in the output, the same on every run.
    std::map<std::string, std::vector<int>> words;
    for (size_t s = 0; s < synsets.size(); ++s) {
        std::string parents;
        for (const std::string& offset : synsets[s].parents) {
            const auto found = index.find(offset);
            // Parents are resolved only after the whole file is read, because one may stand on a
            // later line. An offset with no synset is dropped.
            if (found == index.end()) continue;
            if (!parents.empty()) parents += ',';
            parents += std::to_string(found->second);
        }
        // A synset without parents still gets its empty line, since the line's place gives the
        // sense number. Parents 3 and 7 are written as "3,7".
        text += parents + "\n";
        for (const std::string& lemma : synsets[s].lemmas) {
            auto& senses = words[lemma];
            // Lowercasing can make two lemmas of one synset equal. Senses arrive in rising order,
            // so comparing with the last one is enough to avoid a duplicate.
            if (senses.empty() || senses.back() != int(s)) senses.push_back(int(s));
        }
    }
    text += "words\n";
    for (const auto& [word, senses] : words) {
        text += word + '\t';
        for (size_t i = 0; i < senses.size(); ++i)
            text += (i ? "," : "") + std::to_string(senses[i]);
        text += '\n';
    }

    gzFile out = gzopen(argv[2], "wb9");
    // gzclose writes out what is still buffered, so its result counts as part of the write.
    if (!out || gzwrite(out, text.data(), unsigned(text.size())) != int(text.size()) ||
        gzclose(out) != Z_OK) {
        std::cerr << "make-related-words: cannot write " << argv[2] << "\n";
        return 1;
    }
    std::cout << "related words: " << synsets.size() << " senses, " << words.size() << " words\n";
    return 0;
}
