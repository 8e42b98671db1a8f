// Validates recorded answers against the served OpenAPI document.
//   node validate_answers.js DOCUMENT.yaml ANSWERS.json
// ANSWERS: [{"path": "/routing", "template": "/routing", "status": 200, "body": ...}, ...]; an
// answer may name its "method" (GET when it does not) and its "contentType" (null: no body),
// which must then be what the document's response for the status gives.
// Prints one line per failure and exits 1 when any answer does not fit its schema.
"use strict";
const fs = require("fs");
const yaml = require("js-yaml");
const OpenAPIResponseValidator = require("openapi-response-validator").default;

const doc = yaml.load(fs.readFileSync(process.argv[2], "utf8"));
const answers = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
let failures = 0;
for (const a of answers) {
  const method = (a.method || "GET").toLowerCase();
  const op = doc.paths[a.template] && doc.paths[a.template][method];
  if (!op) {
    console.log(`${a.path}: no ${method.toUpperCase()} operation in the document`);
    failures++;
    continue;
  }
  if ("contentType" in a) {
    const response = op.responses[String(a.status)];
    const content = response && response.content ? Object.keys(response.content) : [];
    const fits = a.contentType === null ? response && content.length === 0 : content.includes(a.contentType);
    if (!fits) {
      console.log(`${a.path}: ${a.status} answer with ${a.contentType === null ? "no body" : a.contentType}, ` +
                  `the document gives ${response ? JSON.stringify(content) : "no such status"}`);
      failures++;
      continue;
    }
    if (a.contentType === null)
      continue;
  }
  const validator = new OpenAPIResponseValidator({
    responses: op.responses,
    components: doc.components,
  });
  const errors = validator.validateResponse(a.status, a.body);
  if (errors) {
    console.log(`${a.path}: ${JSON.stringify(errors.errors)}`);
    failures++;
  }
}
console.log(`${answers.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
