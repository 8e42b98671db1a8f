// Reader for the block-style YAML that the API document is written in: mappings and lists
// by indentation, every key and scalar written as JSON ("key": "text", "n": 3, - "item").
// Returns plain objects and arrays; throws on a line it cannot read.

function splitKey(text) {
    // text starts with a JSON string key followed by ':'
    let i = 1;
    while (i < text.length && text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
    const key = JSON.parse(text.slice(0, i + 1));
    const rest = text.slice(i + 1);
    if (!rest.startsWith(':')) throw new Error(`yaml: expected ':' after key in "${text}"`);
    return [key, rest.slice(1).trim()];
}

export function parseYaml(source) {
    const lines = [];
    for (const raw of source.split('\n')) {
        if (!raw.trim() || raw.trim().startsWith('#')) continue;
        const indent = raw.length - raw.trimStart().length;
        lines.push({ indent, text: raw.trim() });
    }
    let pos = 0;

    function block(indent) {
        const first = lines[pos];
        if (!first || first.indent < indent) return null;
        return first.text.startsWith('- ') || first.text === '-' ? list(first.indent) : mapping(first.indent);
    }

    function value(rest, childIndent) {
        if (rest !== '') return JSON.parse(rest);
        return block(childIndent);
    }

    function mapping(indent) {
        const out = {};
        while (pos < lines.length && lines[pos].indent === indent && !lines[pos].text.startsWith('- ')) {
            const [key, rest] = splitKey(lines[pos].text);
            pos += 1;
            out[key] = value(rest, indent + 1);
        }
        return out;
    }

    function list(indent) {
        const out = [];
        while (pos < lines.length && lines[pos].indent === indent && lines[pos].text.startsWith('- ')) {
            const item = lines[pos].text.slice(2).trim();
            if (item.startsWith('"') && /^"(?:[^"\\]|\\.)*"\s*:/.test(item)) {
                // a mapping that starts on the item's line: read it at the item's inner indent
                lines[pos] = { indent: indent + 2, text: item };
                out.push(mapping(indent + 2));
            } else {
                pos += 1;
                out.push(JSON.parse(item));
            }
        }
        return out;
    }

    const doc = block(0);
    if (pos !== lines.length) throw new Error(`yaml: cannot read line "${lines[pos].text}"`);
    return doc;
}
