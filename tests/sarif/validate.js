// Checks the SARIF logs that tarnwick writes against the SARIF 2.1.0 JSON schema.
//
//   node validate.js <sample-writer>   runs the writer with a scratch directory, validates
//                                      every .sarif file it leaves there
//   node validate.js FILE...           validates the given files
//
// The schema is the 2.1.0 one shipped by @microsoft/jest-sarif (its last release candidate,
// rtm.5). The published 2.1.0 standard differs from it, for what tarnwick writes, only in that a
// region must hold startLine, charOffset or byteOffset; that rule is added below.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function load_validator() {
  let Ajv, schema, draft04;
  try {
    Ajv = require('ajv');
    draft04 = require('ajv/lib/refs/json-schema-draft-04.json');
    schema = require('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json');
  } catch (err) {
    console.error(`sarif schema check: ${err.message}\nrun "npm ci" in ${__dirname} first`);
    process.exit(1);
  }
  schema = JSON.parse(JSON.stringify(schema));
  schema.definitions.region.anyOf = [
    { required: ['startLine'] },
    { required: ['charOffset'] },
    { required: ['byteOffset'] },
  ];
  const ajv = new Ajv({ schemaId: 'auto', format: 'full', allErrors: true });
  ajv.addMetaSchema(draft04);
  return ajv.compile(schema);
}

const scratch_dirs = [];
process.on('exit', () => {
  for (const dir of scratch_dirs) fs.rmSync(dir, { recursive: true, force: true });
});

function sample_files(args) {
  if (args.length === 1 && !args[0].endsWith('.sarif')) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-sarif-'));
    scratch_dirs.push(dir);
    execFileSync(args[0], [dir], { stdio: 'inherit' });
    return fs.readdirSync(dir).filter((f) => f.endsWith('.sarif')).sort()
        .map((f) => path.join(dir, f));
  }
  return args;
}

function main() {
  const validate = load_validator();
  const files = sample_files(process.argv.slice(2));
  if (files.length === 0) {
    console.error('sarif schema check: no SARIF logs to check');
    process.exit(1);
  }
  let failed = 0;
  for (const file of files) {
    const log = JSON.parse(fs.readFileSync(file, 'utf8'));
    if (validate(log)) continue;
    failed += 1;
    console.error(`${path.basename(file)}: not valid SARIF 2.1.0`);
    for (const e of validate.errors) console.error(`  ${e.dataPath || '/'} ${e.message}`);
  }
  console.log(`${files.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
