// The API's own schema (the OpenAPI document beside the API page), read once. Forms take
// their choices and input limits from it.
import { parseYaml } from './yaml.js';

let docPromise = null;

export function loadSchema() {
    if (!docPromise) {
        docPromise = fetch('/api/openapi.yaml', { cache: 'no-store' })
            .then((res) => {
                if (!res.ok) throw new Error(`API schema: HTTP ${res.status}`);
                return res.text();
            })
            .then(parseYaml);
    }
    return docPromise;
}

export function resolve(doc, schema) {
    let s = schema || {};
    while (s.$ref) s = s.$ref.split('/').slice(1).reduce((o, k) => (o ? o[k] : undefined), doc) || {};
    return s;
}

export function model(doc, name) {
    return resolve(doc, { $ref: `#/components/schemas/${name}` });
}

// Schema of the JSON that GET of an API path (without the /v2 base) answers.
export function answerSchema(doc, path) {
    const op = doc.paths?.[path]?.get;
    return resolve(doc, op?.responses?.['200']?.content?.['application/json']?.schema);
}
