// Checks `tarnwick check --format gitlab` against GitLab's Code Quality report format
// (code-quality-report.schema.json, written down from GitLab's documentation), and that every
// issue has its own fingerprint, since GitLab shows only one issue per fingerprint.
//
//   node validate.js TARNWICK EXAMPLES_DIR   runs the binary on the example tree and on a
//                                            scratch tree with odd paths, validates both reports
//   node validate.js FILE...                 validates the given reports
//
// The validator is the ajv that the SARIF check installs (tests/sarif, `npm ci`).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function load_validator() {
  let Ajv;
  try {
    Ajv = require(path.join(__dirname, '..', 'sarif', 'node_modules', 'ajv'));
  } catch (err) {
    console.error(`gitlab schema check: ${err.message}\nrun "npm ci" in tests/sarif first`);
    process.exit(1);
  }
  const schema = JSON.parse(fs.readFileSync(path.join(__dirname, 'code-quality-report.schema.json'), 'utf8'));
  return new Ajv({ allErrors: true }).compile(schema);
}

// tarnwick exits 1 when it reports findings; the report is what matters here.
function run_check(tarnwick, cwd, args) {
  try {
    return execFileSync(tarnwick, ['check', '--format', 'gitlab', ...args], { cwd, encoding: 'utf8' });
  } catch (err) {
    if (err.status === 1) return err.stdout;
    throw err;
  }
}

function scratch_tree() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarnwick-gitlab-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const files = {
    'my dir/a.py': '# TODO: later\nx = 1\n',
    'pkg/m\u00fc.py': 'def f():\n    pass  # same\n    pass  # same\n',
    '100%/x,y:z.py': 'y = 2  # why\n',
    'empty.py': '',
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.join(dir, path.dirname(name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  fs.writeFileSync(path.join(dir, 'tarnwick.toml'), '');
  return dir;
}

function reports(args) {
  if (args.length === 2 && !args[0].endsWith('.json')) {
    const [tarnwick, examples] = args;
    return [
      { name: 'examples', text: run_check(tarnwick, path.dirname(examples), ['--preview', path.basename(examples)]) },
      { name: 'odd paths', text: run_check(tarnwick, scratch_tree(), ['--preview']) },
    ];
  }
  return args.map((file) => ({ name: file, text: fs.readFileSync(file, 'utf8') }));
}

function main() {
  const validate = load_validator();
  let failed = 0;
  const all = reports(process.argv.slice(2));
  for (const { name, text } of all) {
    const doc = JSON.parse(text);
    const problems = [];
    if (!validate(doc)) {
      for (const e of validate.errors) problems.push(`${e.dataPath || '/'} ${e.message}`);
    }
    if (Array.isArray(doc)) {
      if (doc.length === 0) problems.push('no issues: the check proves nothing');
      const seen = new Set();
      for (const issue of doc) {
        if (seen.has(issue.fingerprint)) problems.push(`fingerprint ${issue.fingerprint} repeated`);
        seen.add(issue.fingerprint);
      }
    }
    if (problems.length === 0) continue;
    failed += 1;
    console.error(`${name}: not a valid GitLab Code Quality report`);
    for (const p of problems) console.error(`  ${p}`);
  }
  console.log(`${all.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
