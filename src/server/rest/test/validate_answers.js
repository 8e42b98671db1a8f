// Validates recorded GET answers against the served OpenAPI document.
//   node validate_answers.js DOCUMENT.yaml ANSWERS.json
// ANSWERS: [{"path": "/routing", "template": "/routing", "status": 200, "body": ...}, ...]
// Prints one line per failure and exits 1 when any answer does not fit its schema.
"use strict";
const fs = require("fs");
const yaml = require("js-yaml");
const OpenAPIResponseValidator = require("openapi-response-validator").default;

const doc = yaml.load(fs.readFileSync(process.argv[2], "utf8"));
const answers = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
let failures = 0;
for (const a of answers) {
  const op = doc.paths[a.template] && doc.paths[a.template].get;
  if (!op) {
    console.log(`${a.path}: no GET operation in the document`);
    failures++;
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
